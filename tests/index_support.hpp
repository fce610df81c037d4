// Labels of a hand-made ListingIndex, for the tests of the views and the
// sample page of the browser check.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "velkor/analysis/listing_index.hpp"

namespace velkor::test {

inline IndexedLabel Label(int64_t address, std::string name, std::vector<int64_t> referrers,
                          bool code = true) {
  IndexedLabel label;
  label.address = address;
  label.name = std::move(name);
  label.code = code;
  label.referrers = std::move(referrers);
  return label;
}

}  // namespace velkor::test
