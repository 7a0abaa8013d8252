// The pair adjustments of an OpenType GPOS table: the "kern" feature of the Latin script (else
// the default one) in the default language, its pair lookups (type 2, also behind extension
// lookups, type 9) of both formats. Every offset is checked against the table's length, so a
// broken table gives fewer pairs, never a read outside it.
#include <ft2build.h>
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <bit>

#include "platform/shared/VorirArevUdaru/GlyphFont.h"

namespace qf {

namespace {

class TReader {
 public:
  explicit TReader(const std::vector<uint8_t>& data) : fData(data) {}
  bool Has(size_t at, size_t bytes) const { return at <= fData.size() && bytes <= fData.size() - at; }
  uint16_t U16(size_t at) const { return Has(at, 2) ? uint16_t(fData[at] << 8 | fData[at + 1]) : 0; }
  uint32_t U32(size_t at) const { return uint32_t(U16(at)) << 16 | U16(at + 2); }

  // The index of a glyph in a coverage table; -1 when it is not covered.
  int Coverage(size_t table, uint32_t glyph) const {
    const uint16_t format = U16(table), count = U16(table + 2);
    if (format == 1) {
      size_t lo = 0, hi = count;
      while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        const uint16_t g = U16(table + 4 + 2 * mid);
        if (g == glyph) return Has(table + 4 + 2 * mid, 2) ? int(mid) : -1;
        if (g < glyph) lo = mid + 1;
        else hi = mid;
      }
    } else if (format == 2) {
      for (size_t i = 0; i < count && Has(table + 4 + 6 * i, 6); ++i) {
        const size_t r = table + 4 + 6 * i;
        if (glyph >= U16(r) && glyph <= U16(r + 2)) return U16(r + 4) + int(glyph - U16(r));
      }
    }
    return -1;
  }

  uint16_t Class(size_t table, uint32_t glyph) const {
    const uint16_t format = U16(table);
    if (format == 1) {
      const uint16_t start = U16(table + 2), count = U16(table + 4);
      if (glyph >= start && glyph - start < count) return U16(table + 6 + 2 * (glyph - start));
    } else if (format == 2) {
      const uint16_t count = U16(table + 2);
      for (size_t i = 0; i < count && Has(table + 4 + 6 * i, 6); ++i) {
        const size_t r = table + 4 + 6 * i;
        if (glyph >= U16(r) && glyph <= U16(r + 2)) return U16(r + 4);
      }
    }
    return 0;
  }

 private:
  const std::vector<uint8_t>& fData;
};

// Bytes of a value record of the format, and where its x advance lies in it (-1: none).
size_t ValueSize(uint16_t format) { return 2 * size_t(std::popcount(unsigned(format & 0xFF))); }
int XAdvanceAt(uint16_t format) { return (format & 4) ? 2 * std::popcount(unsigned(format & 3)) : -1; }

// The adjustment of one pair subtable; false when it does not apply to the pair.
bool PairAdjust(const TReader& r, size_t sub, uint32_t left, uint32_t right, int32_t& value) {
  const uint16_t format = r.U16(sub);
  const int index = r.Coverage(sub + r.U16(sub + 2), left);
  if (index < 0) return false;
  const uint16_t f1 = r.U16(sub + 4), f2 = r.U16(sub + 6);
  const size_t size1 = ValueSize(f1), size2 = ValueSize(f2);
  const int xa = XAdvanceAt(f1);
  if (format == 1) {
    if (index >= r.U16(sub + 8)) return false;
    const size_t set = sub + r.U16(sub + 10 + 2 * size_t(index));
    const size_t record = 2 + size1 + size2;
    size_t lo = 0, hi = r.U16(set);
    while (lo < hi) {
      const size_t mid = (lo + hi) / 2, at = set + 2 + mid * record;
      if (!r.Has(at, record)) return false;
      const uint16_t g = r.U16(at);
      if (g == right) {
        value = xa < 0 ? 0 : int16_t(r.U16(at + 2 + size_t(xa)));
        return true;
      }
      if (g < right) lo = mid + 1;
      else hi = mid;
    }
    return false;
  }
  if (format == 2) {
    const uint16_t c1 = r.Class(sub + r.U16(sub + 8), left), c2 = r.Class(sub + r.U16(sub + 10), right);
    const uint16_t count1 = r.U16(sub + 12), count2 = r.U16(sub + 14);
    if (c1 >= count1 || c2 >= count2) return false;
    const size_t at = sub + 16 + (size_t(c1) * count2 + c2) * (size1 + size2);
    if (!r.Has(at, size1 + size2)) return false;
    value = xa < 0 ? 0 : int16_t(r.U16(at + size_t(xa)));
    return true;
  }
  return false;
}

}  // namespace

bool TPairKerning::Load(FT_Face face) {
  fData.clear();
  fSubtables.clear();
  fLookupEnds.clear();
  FT_ULong length = 0;
  if (!face || FT_Load_Sfnt_Table(face, TTAG_GPOS, 0, nullptr, &length) != 0 || length < 10) return false;
  fData.resize(length);
  if (FT_Load_Sfnt_Table(face, TTAG_GPOS, 0, fData.data(), &length) != 0) {
    fData.clear();
    return false;
  }
  const TReader r(fData);
  const size_t scripts = r.U16(4), features = r.U16(6), lookups = r.U16(8);
  // The script: "latn", else "DFLT", else the first.
  size_t latin = 0, fallback = 0, first = 0;
  const uint16_t scriptCount = r.U16(scripts);
  for (size_t i = 0; i < scriptCount; ++i) {
    const uint32_t tag = r.U32(scripts + 2 + 6 * i);
    const size_t at = scripts + r.U16(scripts + 6 + 6 * i);
    if (i == 0) first = at;
    if (tag == FT_MAKE_TAG('l', 'a', 't', 'n')) latin = at;
    if (tag == FT_MAKE_TAG('D', 'F', 'L', 'T')) fallback = at;
  }
  const size_t script = latin ? latin : fallback ? fallback : first;
  if (!script || !r.U16(script)) return false;
  const size_t langSys = script + r.U16(script);
  std::vector<uint16_t> lookupIndexes;
  const uint16_t featureIndexCount = r.U16(langSys + 4);
  for (size_t i = 0; i < featureIndexCount; ++i) {
    const uint16_t feature = r.U16(langSys + 6 + 2 * i);
    if (feature >= r.U16(features) || r.U32(features + 2 + 6 * size_t(feature)) != FT_MAKE_TAG('k', 'e', 'r', 'n'))
      continue;
    const size_t table = features + r.U16(features + 6 + 6 * size_t(feature));
    const uint16_t count = r.U16(table + 2);
    for (size_t k = 0; k < count; ++k) {
      const uint16_t lookup = r.U16(table + 4 + 2 * k);
      if (std::find(lookupIndexes.begin(), lookupIndexes.end(), lookup) == lookupIndexes.end())
        lookupIndexes.push_back(lookup);
    }
  }
  // Lookups apply in their list's order.
  std::sort(lookupIndexes.begin(), lookupIndexes.end());
  for (uint16_t index : lookupIndexes) {
    if (index >= r.U16(lookups)) continue;
    const size_t lookup = lookups + r.U16(lookups + 2 + 2 * size_t(index));
    const uint16_t type = r.U16(lookup), count = r.U16(lookup + 4);
    for (size_t k = 0; k < count; ++k) {
      size_t sub = lookup + r.U16(lookup + 6 + 2 * k);
      if (type == 9) {
        if (r.U16(sub + 2) != 2) continue;
        sub += r.U32(sub + 4);
      } else if (type != 2) {
        continue;
      }
      if (r.Has(sub, 16) && sub <= UINT32_MAX) fSubtables.push_back(uint32_t(sub));
    }
    if (fLookupEnds.empty() || fLookupEnds.back() != fSubtables.size()) fLookupEnds.push_back(fSubtables.size());
  }
  if (fSubtables.empty()) fData.clear();
  return !fSubtables.empty();
}

int32_t TPairKerning::Adjust(uint32_t left, uint32_t right) const {
  const TReader r(fData);
  int32_t total = 0;
  size_t begin = 0;
  // In each lookup the first subtable that applies to the pair gives its value.
  for (size_t end : fLookupEnds) {
    for (size_t k = begin; k < end; ++k) {
      int32_t value = 0;
      if (PairAdjust(r, fSubtables[k], left, right, value)) {
        total += value;
        break;
      }
    }
    begin = end;
  }
  return total;
}

}  // namespace qf
