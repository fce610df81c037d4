// Checks on an HTML page that hold for every page the program writes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velkor::test {

// The problems of the page's links and anchors, empty when there are none:
// an href="#x" without an element id="x", an href that leaves the page, an
// id given twice.
std::vector<std::string> LinkProblems(std::string_view page);

}  // namespace velkor::test
