// The tree's scrolling under Wine: a shown tree of a million nodes
// scrolled page by page, each page painted before the next.
#pragma once

#include <string>
#include <vector>

namespace qym::bench {

// The milliseconds per page of each round (pagesPerRound pages each),
// after one warming round; empty with `failure` set when the tree could
// not be shown.
std::vector<double> TreePageScroll(int rounds, int pagesPerRound, std::string& failure);

}  // namespace qym::bench
