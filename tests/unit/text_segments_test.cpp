#include "text_segments.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace orvantis::atk {
namespace {

struct PieceCase {
  const char* what;
  std::u32string text;
  int offset;
  Boundary boundary;
  Relation relation;
  std::optional<Segment> expected;
};

// AtkText's boundaries over the texts the window shows: the warning, a message of
// two lines with an empty one between, blanks in a row, and the ends.
const PieceCase kPieceCases[] = {
    {"character at", U"Do not", 1, Boundary::kCharacter, Relation::kAt, Segment{1, 2}},
    {"character before", U"Do not", 1, Boundary::kCharacter, Relation::kBefore, Segment{0, 1}},
    {"character after", U"Do not", 1, Boundary::kCharacter, Relation::kAfter, Segment{2, 3}},
    {"character at the end is empty", U"Do", 2, Boundary::kCharacter, Relation::kAt, Segment{2, 2}},
    {"character before the end", U"Do", 2, Boundary::kCharacter, Relation::kBefore, Segment{1, 2}},
    {"character after the last", U"Do", 1, Boundary::kCharacter, Relation::kAfter, Segment{2, 2}},
    {"character before the first", U"Do", 0, Boundary::kCharacter, Relation::kBefore,
     Segment{0, 0}},
    {"word start: the word and its blank", U"Do not close", 4, Boundary::kWordStart, Relation::kAt,
     Segment{3, 7}},
    {"word start: a blank belongs to the word before", U"Do not close", 2, Boundary::kWordStart,
     Relation::kAt, Segment{0, 3}},
    {"word start before", U"Do not close", 4, Boundary::kWordStart, Relation::kBefore,
     Segment{0, 3}},
    {"word start after", U"Do not close", 4, Boundary::kWordStart, Relation::kAfter,
     Segment{7, 12}},
    {"word start after the last word", U"Do not close", 8, Boundary::kWordStart, Relation::kAfter,
     Segment{12, 12}},
    {"word start at the end: the last word", U"Do not close", 12, Boundary::kWordStart,
     Relation::kAt, Segment{7, 12}},
    {"word end: the blank before and the word", U"Do not close", 4, Boundary::kWordEnd,
     Relation::kAt, Segment{2, 6}},
    {"word end before", U"Do not close", 4, Boundary::kWordEnd, Relation::kBefore, Segment{0, 2}},
    {"word end after", U"Do not close", 4, Boundary::kWordEnd, Relation::kAfter, Segment{6, 12}},
    {"word start: blanks in a row go with the word", U"a  b", 2, Boundary::kWordStart,
     Relation::kAt, Segment{0, 3}},
    {"word start: a line end separates words", U"started.\nNo", 3, Boundary::kWordStart,
     Relation::kAt, Segment{0, 9}},
    {"line start: the line and its end", U"One.\n\nTwo (2)", 2, Boundary::kLineStart, Relation::kAt,
     Segment{0, 5}},
    {"line start: the empty line", U"One.\n\nTwo (2)", 5, Boundary::kLineStart, Relation::kAt,
     Segment{5, 6}},
    {"line start after", U"One.\n\nTwo (2)", 5, Boundary::kLineStart, Relation::kAfter,
     Segment{6, 13}},
    {"line start before", U"One.\n\nTwo (2)", 7, Boundary::kLineStart, Relation::kBefore,
     Segment{5, 6}},
    {"line end: the line and the end before it", U"One.\n\nTwo (2)", 7, Boundary::kLineEnd,
     Relation::kAt, Segment{5, 13}},
    {"line end: the first line", U"One.\n\nTwo (2)", 1, Boundary::kLineEnd, Relation::kAt,
     Segment{0, 4}},
    {"one line is the whole text", U"Do not close me !", 4, Boundary::kLineStart, Relation::kAt,
     Segment{0, 17}},
    {"nothing before the only line", U"Do not close me !", 4, Boundary::kLineStart,
     Relation::kBefore, Segment{0, 0}},
    {"nothing after the only line", U"Do not close me !", 4, Boundary::kLineStart, Relation::kAfter,
     Segment{17, 17}},
    {"offsets count code points", U"Donn\u00e9es \U0001F600x", 8, Boundary::kWordStart,
     Relation::kAt, Segment{8, 10}},
    {"empty text", U"", 0, Boundary::kWordStart, Relation::kAt, Segment{0, 0}},
    {"offset past the end", U"Do", 3, Boundary::kCharacter, Relation::kAt, std::nullopt},
    {"negative offset", U"Do", -1, Boundary::kLineStart, Relation::kBefore, std::nullopt},
};

TEST(TextSegments, PiecesByBoundaryAndRelation) {
  for (const PieceCase& piece : kPieceCases) {
    EXPECT_EQ(SegmentAround(piece.text, piece.offset, piece.boundary, piece.relation),
              piece.expected)
        << piece.what;
  }
}

// Walking a text piece by piece, as a reader reads it word by word or line by line,
// covers it exactly once, in order, for every boundary.
TEST(TextSegments, PiecesAfterEachOtherCoverTheTextOnce) {
  const std::u32string text = U"The Orvantis software could not be started.\n\nNo such file (2)";
  const auto length = static_cast<int>(text.size());
  for (const Boundary boundary : {Boundary::kCharacter, Boundary::kWordStart, Boundary::kWordEnd,
                                  Boundary::kLineStart, Boundary::kLineEnd}) {
    std::optional<Segment> piece = SegmentAround(text, 0, boundary, Relation::kAt);
    ASSERT_TRUE(piece);
    EXPECT_EQ(piece->start, 0);
    int covered = 0;
    while (piece && piece->end > piece->start) {
      EXPECT_EQ(piece->start, covered) << "boundary " << static_cast<int>(boundary);
      covered = piece->end;
      piece = SegmentAround(text, piece->start, boundary, Relation::kAfter);
    }
    EXPECT_EQ(covered, length) << "boundary " << static_cast<int>(boundary);
  }
}

}  // namespace
}  // namespace orvantis::atk
