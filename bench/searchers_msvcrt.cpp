// Peers on Windows: the C runtime the host's process has (msvcrt) and the
// C++ library. It has no memmem, so the references are the built-in ones.
#include "references.h"
#include "searchers.h"

std::vector<Searcher> Peers() {
  return {
      {"msvcrt memchr", true, true, NoPreparation, PeerMemchr, NothingToRelease},
      {"string_view", false, true, NoPreparation, PeerStringView, NothingToRelease},
  };
}

std::vector<Reference> PlatformReferences() { return {}; }
