#pragma once

#include <string>

namespace velkor {

// Where a directive was read: for the errors that name it ("names.map:2").
struct MapOrigin {
  std::string file;  // as the user gave it, or as an include line resolved it
  int line = 0;
  // Read from the added section of the map written back (see kept_map.hpp):
  // what an earlier write-back added, which the next one replaces.
  bool added = false;
};

}  // namespace velkor
