// The charge computation of one shipment entry.
#include "desk/charges.h"

#include "desk/chart_files.h"
#include "platform/failure.h"

namespace shiptab {
namespace {

// An LBS of 99 is a marker for a letter, not a weight; it lies above the 70 pounds of the rate
// chart, so no rated package can carry it.
constexpr int kLetterWeight = 99;
constexpr Currency kHundredDollars = 100 * kCurrencyUnit;
constexpr Currency kNinetyNineDollars = 99 * kCurrencyUnit;

Currency Add(Currency a, Currency b) {
  Currency sum;
  // The builtin returns true when the exact sum does not fit, and the wrapped value in sum is then
  // never used.
  if (__builtin_add_overflow(a, b, &sum)) throw PlatformFailure(FailureKind::ArithmeticOverflow);
  return sum;
}

Currency Multiply(int64_t count, Currency amount) {
  Currency product;
  if (__builtin_mul_overflow(count, amount, &product)) {
    throw PlatformFailure(FailureKind::ArithmeticOverflow);
  }
  return product;
}

bool IsLetter(const ShipmentEntry& entry) { return entry.LBS.get() == kLetterWeight; }

// True when a package has a rate: zone 2 or above and a weight of 1 to 70
// (the billed weight is then 1 to 70 too).
bool PackageHasRate(const ShipmentEntry& entry) {
  const int pounds = entry.LBS.get();
  return entry.ZONE.get() > 1 && pounds >= 1 && pounds <= kRatesPerRecord;
}

// The weight test leaves out letters as well as heavier entries, so a letter never pays the
// surcharge even with RESDEL set.
bool ResidentialApplies(const ShipmentEntry& entry) {
  return entry.LBS.get() < kLetterWeight && entry.ZONE.get() < 12 && entry.RESDEL.get() != 0;
}

// Extras, parts and total from one set of inputs; `zoneRates` is read only
// for a package that has a rate.
ChargeParts Compute(const ShipmentEntry& entry, const ShipperSettings& settings,
                    const RateRecord& zoneRates) {
  ChargeParts parts;
  // These parts are filled before any rate is looked up, so they keep their amounts when no branch
  // below sets the total.
  parts.insurance = InsuranceCharge(entry, settings);
  if (entry.COD.get() != 0) parts.cod = settings.codCharge.get();
  if (entry.CALLTAG.get() != 0) parts.callTag = settings.callTagCharge.get();
  if (entry.GROUNDTRAC.get() != 0) parts.groundTrac = settings.groundTracCharge.get();
  const Currency residential = ResidentialApplies(entry) ? settings.residentialCharge.get() : 0;

  Currency extras = residential;
  extras = Add(extras, parts.groundTrac);
  extras = Add(extras, parts.insurance);
  extras = Add(extras, parts.cod);
  extras = Add(extras, parts.callTag);

  const int zone = entry.ZONE.get();
  if (IsLetter(entry)) {
    // In a zone without a letter rate, freight and total keep their initial 0.
    if (ZoneHasLetterRate(zone)) {
      parts.freight = LetterRate(settings, zone);
      parts.total = Add(parts.freight, extras);
    }
  } else if (PackageHasRate(entry)) {
    // A 10 pound package with OS set is billed as 25 pounds and takes rate[24] of the zone's
    // record.
    const Currency rate = RateForWeight(zoneRates, BilledWeight(entry));
    // The surcharge is shown inside freight but is already part of extras, so the total starts
    // from the bare rate; starting from freight would charge it twice.
    parts.freight = Add(rate, residential);
    parts.total = Add(rate, extras);
  }
  return parts;
}

}  // namespace

int BilledWeight(const ShipmentEntry& entry) {
  const int pounds = entry.LBS.get();
  return (pounds < 25 && entry.OS.get() != 0) ? 25 : pounds;
}

int64_t InsuranceUnits(Currency value) {
  // Returning here also keeps a zero or negative value from giving negative units. Above the
  // limit, 201.00 becomes 300.00, and 3 - 1 gives 2 units.
  if (value <= kHundredDollars) return 0;
  // value > 100.00, so the quotient is at least 1 and the division is a floor.
  const Currency shifted = Add(value, kNinetyNineDollars);
  return shifted / kHundredDollars - 1;
}

Currency InsuranceCharge(const ShipmentEntry& entry, const ShipperSettings& settings) {
  // The units are a plain count, so the product stays in Currency scale without rescaling.
  return Multiply(InsuranceUnits(entry.VALUE.get()), settings.insuranceCharge.get());
}

// This list must match the cases of LetterRate: a zone only here would be charged extras on a rate
// of 0, and a zone only there would total 0.
bool ZoneHasLetterRate(int zone) {
  switch (zone) {
    case 12: case 14: case 15: case 16:
    case 22: case 24: case 25: case 26:
    case 87: case 88: case 89:
      return true;
    default:
      return false;
  }
}

Currency LetterRate(const ShipperSettings& settings, int zone) {
  switch (zone) {
    case 12: return settings.letterRate12.get();
    case 14: return settings.letterRate14.get();
    case 15: return settings.letterRate15.get();
    case 16: return settings.letterRate16.get();
    case 22: return settings.letterRate22.get();
    case 24: return settings.letterRate24.get();
    case 25: return settings.letterRate25.get();
    case 26: return settings.letterRate26.get();
    case 87: return settings.letterRate87.get();
    case 88: return settings.letterRate88.get();
    case 89: return settings.letterRate89.get();
    default: return 0;
  }
}

Currency ComputeEntryCharges(const ShipmentEntry& entry, const ShipperSettings& settings,
                             const RateRecord& zoneRates) {
  return Compute(entry, settings, zoneRates).total;
}

ChargeParts ComputeChargeParts(const ShipmentEntry& entry, const ShipperSettings& settings,
                               const RateRecord& zoneRates) {
  return Compute(entry, settings, zoneRates);
}

const RateRecord& ZoneRatesFor(ChartFiles& files, RateRecord& buffer, const ShipmentEntry& entry) {
  // The zone test also keeps zone 0 and below away from ReadRateRecord, which throws for them.
  // When nothing is read, the buffer may still hold another zone's rates, which Compute does not
  // look at for such entries.
  if (!IsLetter(entry) && entry.ZONE.get() > 1) ReadRateRecord(files, entry.ZONE.get(), buffer);
  return buffer;
}

// The ranges do not overlap, so the order of the tests does not matter.
int PackageServiceClass(int zone) {
  if (zone >= 2 && zone <= 8) return zone;
  if (zone >= 51 && zone <= 54) return 9;
  if (zone >= 22 && zone <= 26) return 10;
  if (zone >= 12 && zone <= 16) return 12;
  if (zone >= 87 && zone <= 89) return 13;
  if (zone >= 32 && zone <= 38) return 14;
  return kNoServiceClass;
}

// A letter always gets a class, even in a zone without a letter rate: zone 5 gives 12 while its
// charge is 0.
int LetterServiceClass(int zone) {
  if (zone >= 87 && zone <= 89) return 13;
  if (zone >= 22 && zone <= 26) return 11;
  return 12;
}

int ServiceClass(const ShipmentEntry& entry) {
  const int zone = entry.ZONE.get();
  // The same zone can differ by kind: zone 24 is class 11 for a letter and 10 for a package.
  return IsLetter(entry) ? LetterServiceClass(zone) : PackageServiceClass(zone);
}

}  // namespace shiptab
