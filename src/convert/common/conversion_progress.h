// The converters' progress line. Every row a converter copies is named on
// standard output; when that output goes to a file or a pipe, a progress
// line on the terminal of standard error tells how far the copy is. When
// standard output is the terminal itself, the row names are the progress
// and no line is drawn beside them. Relies on platform/progress_line.h.
#pragma once

#include <unistd.h>

#include <string>

#include "platform/progress_line.h"

namespace shiptab {

class ConversionProgress : public ProgressLine {
 public:
  explicit ConversionProgress(std::string what)
      : ProgressLine(std::move(what), "rows", ::isatty(STDOUT_FILENO) == 1 ? -1 : STDERR_FILENO) {}
};

}  // namespace shiptab
