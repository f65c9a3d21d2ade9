// Writes one JSON text into a file value by value, as it is produced, so that
// a document of any size costs no memory of its own. The text is the compact
// form nlohmann::json's dump() gives, byte for byte: no spaces, its numbers
// (the shortest form that reads back as the same double; null for one that
// is not finite) and its escapes. An object's members are written in the
// order they are given; dump() orders them by key, and so must the caller.
// A string that is not valid UTF-8 has each bad byte replaced by U+FFFD.
// For a document inside an HTML <script> element every '<', U+2028 and U+2029
// in a string is written as its \u escape, so that the text cannot end or
// bend the element.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

class JsonStream {
 public:
  enum class Target { kFile, kScript };

  explicit JsonStream(std::FILE* file, Target target = Target::kFile);

  void beginObject();
  void endObject();
  void beginArray();
  void endArray();
  // The name of the next member of the object being written.
  void key(std::string_view name);

  void number(double value);
  void integer(long long value);
  void count(std::size_t value);
  void boolean(bool value);
  void null();
  void text(const std::string& value);
  // A small value whole: its objects' members in key order, as dump() has them.
  void value(const nlohmann::json& value);

  // Every byte so far went into the file.
  bool good() const { return !std::ferror(file); }

 private:
  void separate();  // the comma before a value or a member, where one is due
  void open(char bracket);
  void close(char bracket);
  void put(const char* bytes, std::size_t size);
  void put(char byte);
  template <typename Whole>
  void whole(Whole value);
  void escaped(std::string_view value);

  std::FILE* file;
  Target target;
  bool first = true;        // nothing written yet in the innermost container
  bool afterKey = false;    // a member's name was written; its value follows
  std::vector<bool> outer;  // first, for each enclosing container
};
