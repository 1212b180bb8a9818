// Peers on Windows: the C runtime the host's process has (msvcrt) and the
// C++ library.
#include <cstring>
#include <string_view>

#include "searchers.h"

namespace {

void *Nothing(const std::string &) { return nullptr; }
void Keep(void *) {}

long Memchr(void *, const std::string &text, const std::string &sep) {
  const void *m = std::memchr(text.data(), sep[0], text.size());
  return m ? static_cast<const char *>(m) - text.data() : -1;
}

long StringView(void *, const std::string &text, const std::string &sep) {
  size_t at = std::string_view(text).find(sep);
  return at == std::string_view::npos ? -1 : static_cast<long>(at);
}

}  // namespace

std::vector<Searcher> Peers() {
  return {
      {"msvcrt memchr", true, true, Nothing, Memchr, Keep},
      {"string_view", false, true, Nothing, StringView, Keep},
  };
}
