// Random documents from a writer of our own (RTF 1.9.1: font and colour tables, \info, paragraphs with
// indents and alignment, italic and bold groups, hex escapes, \bin, skipped destinations) must give every
// word written, in order, wrapped greedily at the width, at the positions the indents and alignment ask for.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "support/fake_engine.h"

namespace rtftest {
namespace {

int px(int64_t twips) { return int((twips * 4608 + 2340) / 92160); }

struct Paragraph {
  int left, right, first;  // twips
  int alignment;  // 0 left, 1 right, 2 centre
  std::vector<std::string> words;  // UTF-8
  std::vector<int> lengths;  // characters
};

// Writes a paragraph's words, some of them in groups, as hex escapes or binary data, with skipped groups
// between words. Formatting changes stand only between words.
std::string write(const Paragraph &p, std::mt19937 &random) {
  static const char *kAlign[] = {"\\ql", "\\qr", "\\qc"};
  std::string out = "\\pard\\li" + std::to_string(p.left) + "\\ri" + std::to_string(p.right) + "\\fi" +
                    std::to_string(p.first) + kAlign[p.alignment] + " ";
  for (size_t i = 0; i < p.words.size(); ++i) {
    const bool last = i + 1 == p.words.size();
    const std::string space = last ? "" : " ";
    std::string word;
    for (size_t b = 0; b < p.words[i].size(); ++b) {
      if (p.words[i].compare(b, 2, "\xC3\xA9") == 0) {
        word += "\\'e9";
        ++b;
      } else {
        word += p.words[i][b];
      }
    }
    switch (random() % 8) {
      case 0: out += "{\\i " + word + space + "}"; break;
      case 1: out += "{\\b\\cf1 " + word + space + "}"; break;
      case 2:
        if (word.find('\\') == std::string::npos) {
          out += "\\bin" + std::to_string(word.size()) + " " + word + space;
          break;
        }
        [[fallthrough]];
      case 3: out += "{\\*\\generator skipped;}{\\comment not text}" + word + space; break;
      default: out += word + space;
    }
  }
  return out + "\\par\n";
}

// The rows a greedy wrap makes: a word goes on the row when it fits with the space after it.
std::vector<std::string> rows_of(const Paragraph &p, int width, std::vector<int> *starts) {
  const int available = width - px(p.left) - px(p.right);
  std::vector<std::string> rows(1);
  int x = px(p.first);
  starts->push_back(x);
  for (size_t i = 0; i < p.words.size(); ++i) {
    const bool last = i + 1 == p.words.size();
    const int need = (p.lengths[i] + (last ? 0 : 1)) * kCell;
    if (x + need > available && !rows.back().empty()) {
      rows.emplace_back();
      starts->push_back(0);
      x = 0;
    }
    rows.back() += p.words[i] + (last ? "" : " ");
    x += need;
  }
  return rows;
}

TEST(Document, RandomDocumentsWrapGreedily) {
  std::mt19937 random(57);
  for (int round = 0; round < 40; ++round) {
    std::vector<Paragraph> paragraphs(1 + random() % 6);
    for (Paragraph &p : paragraphs) {
      p.left = int(random() % 9) * 180;
      p.right = int(random() % 9) * 180;
      p.first = int(random() % 5) * 180;
      p.alignment = int(random() % 3);
      for (int w = 0, n = 1 + int(random() % 30); w < n; ++w) {
        std::string word;
        int length = 1 + int(random() % 8);
        for (int c = 0; c < length; ++c)
          word += random() % 10 == 0 ? "\xC3\xA9" : std::string(1, char('a' + random() % 26));
        p.words.push_back(word);
        p.lengths.push_back(length);
      }
    }
    std::string document =
        "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Helvetica;}{\\f1\\froman Times;}}"
        "{\\colortbl;\\red255\\green0\\blue0;}{\\info{\\title Random}{\\author Writer}}\n";
    for (const Paragraph &p : paragraphs) document += write(p, random);
    document += "}";
    int result;
    RTF_Context *c = load(document, &result);
    ASSERT_EQ(0, result) << document;
    EXPECT_STREQ("Random", RTF_GetTitle(c));
    const int width = 200 + int(random() % 400);
    const int height = RTF_GetHeight(c, width);
    std::map<int, std::vector<Seen>> seen_rows;
    for (const Seen &s : draw(c, width, height)) seen_rows[s.y].push_back(s);
    // Every row as the model wraps it: its text and where it starts.
    int y = 0;
    auto row = seen_rows.begin();
    for (const Paragraph &p : paragraphs) {
      std::vector<int> starts;
      const std::vector<std::string> rows = rows_of(p, width, &starts);
      const int available = width - px(p.left) - px(p.right);
      for (size_t r = 0; r < rows.size(); ++r, y += kLineSpacing) {
        ASSERT_NE(seen_rows.end(), row) << "missing row: " << rows[r];
        EXPECT_EQ(y, row->first);
        std::string text;
        for (const Seen &s : row->second) text += s.text;
        EXPECT_EQ(rows[r], text) << "width " << width << "\n" << document;
        int characters = 0;
        for (unsigned char ch : rows[r]) characters += (ch & 0xC0) != 0x80;
        const int end = starts[r] + characters * kCell;
        const int shift = p.alignment == 2 ? (available - end) / 2 : p.alignment == 1 ? available - end : 0;
        EXPECT_EQ(px(p.left) + starts[r] + shift, row->second.front().x) << rows[r];
        ++row;
      }
    }
    EXPECT_EQ(seen_rows.end(), row);
    RTF_FreeContext(c);
  }
}

}  // namespace
}  // namespace rtftest
