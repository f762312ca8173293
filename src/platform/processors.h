// Whether this process may run on more than one processor. A wait that
// looks for an answer for a moment before it sleeps pays only when the
// other side can run meanwhile: on one processor the look only keeps the
// other side from answering. Reads the process's affinity once.
#pragma once

namespace shiptab {

// True when the process may run on two or more processors (its affinity).
bool SeveralProcessors();

}  // namespace shiptab
