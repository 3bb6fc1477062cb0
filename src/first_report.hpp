// Getting ready, before the line is requested, for a first edge report that
// costs no more than the later ones.
#pragma once

namespace linewatch {

// Lets the event thread allocate from the heap the main thread already
// has, and renders made-up report lines in every form, with fixed offsets
// instead of the local zone, throwing them away: the first real report
// then finds its code paged in and needs no heap of its own. Reads no zone
// (that stays the first report's work) and prints nothing.
void prepareFirstReport();

}  // namespace linewatch
