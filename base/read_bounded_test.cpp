#include "base/read_bounded.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using base::FileRead;
using base::read_bounded;

// A source of `total` bytes of 'x' (endless when `total` is negative) that
// counts how much was taken from it.
struct Source {
  long long total;
  long long taken = 0;
  std::size_t largest_room = 0;
  long long operator()(char* buffer, std::size_t room) {
    largest_room = std::max(largest_room, room);
    long long n = static_cast<long long>(room);
    if (total >= 0) n = std::min(n, total - taken);
    std::fill(buffer, buffer + n, 'x');
    taken += n;
    return n;
  }
};

TEST(ReadBounded, ReadsUpToTheLimitAndNeverFarPastIt) {
  struct Case {
    const char* name;
    long long total;         // bytes the source holds; -1 for endless
    std::uint64_t reported;  // the size the file claims
    FileRead::Outcome outcome;
  };
  const std::size_t limit = 100000;
  const Case cases[] = {
      {"empty", 0, 0, FileRead::Outcome::read},
      {"exactly the limit", limit, limit, FileRead::Outcome::read},
      {"claims to fit, then grows", limit + 5, 10, FileRead::Outcome::too_large},
      {"reports no size, endless", -1, 0, FileRead::Outcome::too_large},
      {"shrank after its size was read", 7, 5000, FileRead::Outcome::read},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Source source{c.total};
    FileRead file = read_bounded(std::ref(source), c.reported, limit);
    EXPECT_EQ(file.outcome, c.outcome);
    EXPECT_LE(source.taken, static_cast<long long>(limit) + 1);
    if (c.outcome == FileRead::Outcome::read) {
      EXPECT_EQ(file.bytes.view(), std::string(c.total, 'x'));
    }
  }
}

TEST(ReadBounded, TooLargeBySizeIsNotReadAtAll) {
  Source source{-1};
  FileRead file = read_bounded(std::ref(source), 30ull << 30, 64 << 20);
  EXPECT_EQ(file.outcome, FileRead::Outcome::too_large);
  EXPECT_EQ(source.taken, 0);
}

// No system's read call is handed a count it might not take.
TEST(ReadBounded, AsksForAtMostOneChunkAtATime) {
  const std::size_t total = 3 * base::kReadChunk + 5;
  Source source{static_cast<long long>(total)};
  FileRead file = read_bounded(std::ref(source), total, 64 << 20);
  EXPECT_EQ(file.outcome, FileRead::Outcome::read);
  EXPECT_EQ(file.bytes.view().size(), total);
  EXPECT_EQ(source.largest_room, base::kReadChunk);
}

TEST(ReadBounded, ReadErrorIsUnreadable) {
  FileRead file = read_bounded([](char*, std::size_t) { return -1ll; }, 10, 100);
  EXPECT_EQ(file.outcome, FileRead::Outcome::unreadable);
}

}  // namespace
