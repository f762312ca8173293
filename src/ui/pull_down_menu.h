// The pull-down menu bar: the main input loop of the two menu screens. Draws
// a bar of menu titles on the record's top row, lets the operator move
// through the menus and their pull-down boxes with keys or the mouse, shows
// the help line of whatever is highlighted, and returns when an item is
// chosen, an exit key is pressed or the right button cancels. Works through
// the screen primitives and input of this toolkit only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/window_record.h"

namespace shiptab {

// Tables indexed [menu][item]. Menus are numbered from 1: row 0 of every
// table is not read. Item 0 is the menu's title, items 1... its entries. In
// the menu text the first empty title ends the menus and the first empty item
// ends a menu; a table row or table that ends early ends there too (missing
// help texts are empty, missing flags and positions 0). An item "-" is a
// separator line.
using MenuTexts = std::vector<std::vector<std::string>>;
using MenuValues = std::vector<std::vector<int16_t>>;
// Key texts (one character, or char 0 and a scan code).
using KeyList = std::vector<std::string>;

// Runs the menu bar in mode 0 (draw, interact, remove; other modes act as 0).
//
// On entry record.menuNumber picks the highlighted title (0 or beyond the
// last shown menu: 1) and record.itemNumber the item of an open pull-down (0:
// only the bar; a separator: item 1). Reads the record's top (the bar row),
// frame style, shadow, colours, help row and attribute, and error sound.
//
// On return menuNumber / itemNumber hold the selection (item 0: no pull-down
// open) and scanCode / character the ending key: 28, 13 for an item chosen
// with Enter or the mouse; the hot-key code and upper-case letter for an item
// chosen by its hot key; the exit key's codes; the cancel codes (cancel scan
// code, cancel character) with rightButton 1 for the right button. The bar
// and pull-down are removed and the screen under them restored; the help row
// keeps the last help line. The mouse cursor is hidden.
//
// `hotKeyPositions` holds 1-based positions of the hot-key letters in the
// texts, 0 for none; non-zero `disabled` flags make items unselectable.
// `unusedValues` has no effect. If a screen area cannot be saved the call
// returns at once with the record as it was on entry; with no menu to show
// it returns at once too.
void PullDownMenu(WindowRecord& record, const MenuTexts& menuText, const MenuTexts& helpText,
                  const MenuValues& disabled, const MenuValues& hotKeyPositions,
                  const KeyList& exitKeys, const MenuValues& unusedValues = {});

// The scan code Alt with `character` gives, as the menu's hot keys use it
// (letters of either case, digits, ": ; < = > ? @"), or 0 for no hot key.
uint8_t HotKeyCode(uint8_t character);

}  // namespace shiptab
