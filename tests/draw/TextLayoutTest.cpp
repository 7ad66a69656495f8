// The text layer: line breaks in both runtimes, word wrap, alignment of blocks of lines, the
// "unable to fit" message, and the sequence-text paragraph layout.
#include <string>
#include <vector>

#include "TextFixture.h"
#include "run/Header.h"
#include "support/ConsoleCapture.h"

using Lines = std::vector<std::string>;

TEST_F(TextTest, LineBreaksInBothRuntimes) {
  const bool savedVesk = g_isVesk;
  g_isVesk = true;
  // In the newer runtime '#' is an ordinary character. In the older one it breaks a line unless
  // written as "\#".
  EXPECT_EQ(Split("a#b", -1), Lines{"a#b"});
  g_isVesk = false;
  EXPECT_EQ(Split("a#b", -1), (Lines{"a", "b"}));
  EXPECT_EQ(Split("a\\#b", -1), Lines{"a#b"});
  g_isVesk = savedVesk;

  struct Case {
    const char* text;
    Lines lines;
  } cases[] = {
      {"ab\r\ncd", {"ab", "cd"}},
      {"ab\n\rcd", {"ab", "cd"}},
      {"ab\n\ncd", {"ab", "", "cd"}},
      {"ab\r\rcd", {"ab", "", "cd"}},
      {"ab\n", {"ab"}},
      {"", {}},
  };
  // A CR LF or LF CR pair is one break, a doubled CR or LF leaves an empty line, and a trailing
  // break or empty text adds no line.
  for (const Case& c : cases) EXPECT_EQ(Split(c.text, -1), c.lines) << c.text;
}

TEST_F(TextTest, WordWrap) {
  // Letters advance 10, a space 4.
  EXPECT_EQ(Split("aa bb", 30), (Lines{"aa", "bb"})) << "the space between the words is dropped";
  // "aa bb" measures 10 + 10 + 4 + 10 + 10 = 44, so a width equal to the line fits on one line.
  EXPECT_EQ(Split("aa bb", 44), Lines{"aa bb"});
  EXPECT_EQ(Split("abcdef gh", 25), (Lines{"abcdef", "gh"})) << "a word wider than the width stays whole";
  EXPECT_EQ(Split("aa\nbb cc", 100), (Lines{"aa", "bb cc"}));
  EXPECT_EQ(Split("aa\r\nbb", 100), (Lines{"aa", "bb"}));
  // Wrapping and an explicit CR LF combine: the wrap splits "aa bb" and the break starts "cc".
  EXPECT_EQ(Split("aa bb\r\ncc", 30), (Lines{"aa", "bb", "cc"}));
}

TEST_F(TextTest, TooNarrowForOneCharacterPrintsOnceAndKeepsTheLinesFound) {
  std::string captured;
  {
    CollectingConsole console;
    tagIConsole* previous = rel_csol;
    rel_csol = &console;
    // Widths 0 and 5 are narrower than a letter's 10, so no lines come back. The console is
    // swapped for a collector and restored before checking.
    EXPECT_EQ(Split("ab cd", 0), Lines{});
    EXPECT_EQ(Split("ab\ncd", 5), Lines{});
    rel_csol = previous;
    captured = console.text;
  }
  EXPECT_NE(captured.find("string \"ab cd\" with width 0 - unable to fit\ncallstack - \n"), std::string::npos)
      << captured;
  size_t first = captured.find("unable to fit");
  size_t second = captured.find("unable to fit", first + 1);
  ASSERT_NE(second, std::string::npos) << "one message per call";
  // The two calls must give exactly two messages, one each.
  EXPECT_EQ(captured.find("unable to fit", second + 1), std::string::npos);
}

TEST_F(TextTest, VerticalAlignmentAndCentring) {
  GR_Text_Set_VAlign(1);
  GR_Text_Draw(100, 100, std::string("a\nb\nc").data(), 20, -1);
  ASSERT_EQ(font.lines.size(), 3u);
  EXPECT_EQ(font.lines[0].y, 70.0f);
  // With a separation of 20, lines sit at 70, 90 and 110. Middle alignment moves the block up by
  // 30, half of 3 x 20.
  EXPECT_EQ(font.lines[2].y, 110.0f);
  font.lines.clear();
  GR_Text_Set_VAlign(2);
  GR_Text_Draw(100, 100, std::string("a\nb\nc").data(), 20, -1);
  // Bottom alignment moves the block up by the full 3 x 20 = 60.
  EXPECT_EQ(font.lines[0].y, 40.0f);

  GR_Text_Set_VAlign(0);
  GR_Text_Set_HAlign(1);
  font.width = 101;  // a one-letter line 101 wide
  font.lines.clear();
  GR_Text_Draw(0, 0, std::string("a").data(), -1, -1);
  // Half of 101 is taken as 50, so centring puts the line at -50 rather than -50.5.
  EXPECT_EQ(font.lines[0].x, -50.0f);
  GR_Text_Set_HAlign(7);
  // An out-of-range alignment is stored as 0.
  EXPECT_EQ(GR_Text_Get_HAlign(), 0) << "alignments outside 0 to 2 become 0";
}

TEST_F(TextTest, EmptyLinesMoveDownButAreNotDrawn) {
  GR_Text_Draw(0, 0, std::string("a\n\nb").data(), 12, -1);
  ASSERT_EQ(font.lines.size(), 2u);
  // "b" is two separations of 12 down, at y 24, and the empty line draws nothing.
  EXPECT_EQ(font.lines[1].y, 24.0f);
  // Height is the last line's 10 plus one separation for each earlier line. Width is the widest
  // line, "abc" = 30.
  EXPECT_EQ(GR_Text_Height(std::string("a\n\nb").data(), 12, -1), 10 + 2 * 12);
  EXPECT_EQ(GR_Text_Width(std::string("ab\nabc").data(), -1, -1), 30);
}

TEST_F(TextTest, SequenceTextParagraphsAndAlignment) {
  SetFont();
  TStringList list;
  float w = 0, h = 0;
  std::string text = "ab\n\n\ncd";
  Split_TextBlock_IDEstyle(text.data(), &list, 100, 100, 0, false, 0, 0, 0, &w, &h);
  ASSERT_EQ(list.count, 2) << "empty paragraphs vanish";
  // Empty paragraphs also add no vertical space: "cd" sits one line height of 10 below "ab".
  EXPECT_EQ(list.first->next->y, 10.0f);

  // Letters 10, spaces 4: a wrapped line's width counts the spaces between its words.
  text = "aaaaaa bb";
  Split_TextBlock_IDEstyle(text.data(), &list, 100, 100, 2, true, 0, 0, 0, &w, &h);
  ASSERT_EQ(list.count, 1);
  // 60 for "aaaaaa", 4 for the space and 20 for "bb" make 84.
  EXPECT_EQ(list.first->width, 84.0f);
  text = "aaa   bbb cc";
  Split_TextBlock_IDEstyle(text.data(), &list, 65, 100, 2, true, 0, 0, 0, &w, &h);
  ASSERT_EQ(list.count, 2);
  EXPECT_EQ(FakeFont::Text(list.first->text), "aaa bbb") << "a run of spaces shrinks to one";
  // "aaa bbb" is 30 + 4 + 30 = 64, which fits in 65, while adding " cc" would make 88. With the 2
  // passed here, x is 65 - 64 = 1.
  EXPECT_EQ(list.first->width, 64.0f);
  EXPECT_EQ(list.first->x, 1.0f);
  // Right-aligned, a line of width 60 in a box of width 100 gets x offset 40.
  text = "aaaaaa";
  Split_TextBlock_IDEstyle(text.data(), &list, 100, 100, 2, true, 0, 0, 0, &w, &h);
  EXPECT_EQ(list.first->x, 40.0f);
}
