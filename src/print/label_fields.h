// The fields of a shipping label and of a COD tag as the label printer
// takes them (printing/label_sink.h), read from the settings, the shipper
// number and the entry: what the printed label and tag show, field by
// field, without their layout on continuous forms. Pure; changes nothing.
#pragma once

#include <string_view>

#include "desk/chart_records.h"
#include "desk/shipment_entry.h"
#include "printing/label_sink.h"

namespace shiptab {

// The shipping label of `entry`: the shipper (always, with or without the
// PrintReturn option of the printed label: a carrier's label carries its
// sender), the shipper number, the consignee, "CANADA" for a province
// written out, the reference.
LabelFields ShippingLabelFields(const ShipperSettings& settings, const ShipperNumber& shipperNumber,
                                const ShipmentEntry& entry);

// The COD tag of `entry`: the shipping label's fields without the country,
// and the amount to collect, the instructions, the alternate control number
// and `shipDate`.
LabelFields CodTagFields(const ShipperSettings& settings, const ShipperNumber& shipperNumber,
                         const ShipmentEntry& entry, std::string_view shipDate);

}  // namespace shiptab
