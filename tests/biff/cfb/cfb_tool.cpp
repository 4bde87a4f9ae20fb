// Drives the compound-document layer for the checks against outside readers.
//   cfb_tool write DIR      writes the reference documents into DIR
//   cfb_tool dump FILE      prints the tree: one line per element
//   cfb_tool copy IN OUT    opens IN, copies its root into a new document OUT
//   cfb_tool extra IN OUT   keeps IN's extra objects and writes them with IN's
//                           book stream into OUT, as a workbook read and write do
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "biff/CompoundDocument.h"
#include "biff/ExtraObjects.h"
#include "test_pattern.h"

using namespace xls;

namespace {

using testcfb::Pattern;

// The contents depend only on size and seed, so a reader's output can be checked by generating the
// same bytes again. The stream object is a temporary and is gone when the statement ends.
void Put(CompoundStorage& s, std::u16string_view name, std::size_t size, std::uint32_t seed) {
  const auto d = Pattern(size, seed);
  s.CreateStream(name)->Write(d.data(), d.size());
}

std::string Escape(const std::u16string& name) {
  std::string out;
  char buf[8];
  for (char16_t c : name) {
    if (c >= 0x20 && c < 0x7F && c != '\\' && c != '/') {
      out += static_cast<char>(c);
    } else {
      // A UTF-16 unit needs at most four hex digits, so the text is six characters plus the
      // terminator and fits in buf. Surrogate halves are escaped one by one.
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
      out += buf;
    }
  }
  return out;
}

// An all-zero id gives an empty string. Otherwise the first three groups are stored little-endian
// and printed with their bytes reversed: the bytes 10 to 1F give
// 13121110-1514-1716-1819-1A1B1C1D1E1F.
std::string ClsidText(const ClassId& c) {
  bool zero = true;
  for (auto b : c) zero = zero && b == 0;
  if (zero) return "";
  char buf[40];
  std::snprintf(buf, sizeof buf,
                "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", c[3], c[2],
                c[1], c[0], c[5], c[4], c[7], c[6], c[8], c[9], c[10], c[11], c[12], c[13], c[14],
                c[15]);
  return buf;
}

// 64-bit FNV-1a: the xor must come before the multiply to match other implementations. An empty
// stream gives the starting value, cbf29ce484222325.
std::uint64_t Fnv(const std::vector<std::uint8_t>& d) {
  std::uint64_t h = 14695981039346656037ull;
  for (auto b : d) {
    h ^= b;
    h *= 1099511628211ull;
  }
  return h;
}

// Depth first: a storage's line comes before those of its children, whose paths extend its own
// with "/". D lines hold path and class id, F lines path, size and content hash.
void Dump(CompoundStorage& s, const std::string& prefix) {
  for (const auto& e : s.EnumElements()) {
    const std::string path = prefix + Escape(e.Name);
    if (e.Type == ElementType::etStorage) {
      auto sub = s.OpenStorage(e.Name);
      std::printf("D\t%s\t%s\n", path.c_str(), ClsidText(sub->Clsid()).c_str());
      Dump(*sub, path + "/");
    } else {
      auto st = s.OpenStream(e.Name);
      std::vector<std::uint8_t> d(static_cast<std::size_t>(st->Size()));
      st->Read(d.data(), d.size());
      std::printf("F\t%s\t%zu\t%016llx\n", path.c_str(), d.size(),
                  static_cast<unsigned long long>(Fnv(d)));
    }
  }
}

void WriteAll(const std::string& dir) {
  {
    auto doc = CompoundDocument::CreateFile(dir + "/empty.cfb");
    doc->Commit();
  }
  {
    auto doc = CompoundDocument::CreateFile(dir + "/tiny.cfb");
    Put(doc->Root(), u"Workbook", 10, 1);
    doc->Commit();
  }
  {
    auto doc = CompoundDocument::CreateFile(dir + "/sizes.cfb");
    // Compound files keep streams under 4096 bytes in 64-byte mini sectors, so these sizes cover
    // an empty stream, one full mini sector and both sides of the cutoff.
    const std::size_t sizes[] = {0, 1, 64, 4095, 4096, 4097, 100000};
    std::uint32_t seed = 2;
    for (std::size_t n : sizes) {
      std::u16string name = u"Size";
      for (char ch : std::to_string(n)) name += static_cast<char16_t>(ch);
      Put(doc->Root(), name, n, seed++);
    }
    doc->Commit();
  }
  {
    auto doc = CompoundDocument::CreateFile(dir + "/big5.cfb");
    Put(doc->Root(), u"Workbook", 5 * 1024 * 1024, 20);
    Put(doc->Root(), u"\x05SummaryInformation", 300, 21);
    doc->Commit();
  }
  {
    auto doc = CompoundDocument::CreateFile(dir + "/big10.cfb");
    // With 512-byte sectors, the 109 FAT entries in the header cover 109 * 128 * 512 bytes, about
    // 6.8 MiB. This stream goes past that and needs DIFAT sectors; the 5 MiB one does not.
    Put(doc->Root(), u"Workbook", 10 * 1024 * 1024, 30);
    Put(doc->Root(), u"Small", 1000, 31);
    doc->Commit();
  }
  {
    auto doc = CompoundDocument::CreateFile(dir + "/nested.cfb");
    ClassId id{};
    // Sixteen different bytes, so any swap within the class id shows in a dump.
    for (int i = 0; i < 16; ++i) id[i] = static_cast<std::uint8_t>(0x10 + i);
    Put(doc->Root(), u"Workbook", 3000, 40);
    auto a = doc->Root().CreateStorage(u"_VBA_PROJECT_CUR");
    a->SetClsid(id);
    Put(*a, u"PROJECT", 500, 41);
    Put(*a, u"PROJECTwm", 60, 42);
    auto b = a->CreateStorage(u"VBA");
    Put(*b, u"dir", 700, 43);
    Put(*b, u"_VBA_PROJECT", 5000, 44);
    auto c = b->CreateStorage(u"Level3");
    Put(*c, u"Deepest", 12345, 45);
    // Sizes run from 0 to 19 * 37 = 703 bytes, and each stream has its own seed, so mixed-up
    // siblings are noticed.
    for (int i = 0; i < 20; ++i) {
      std::u16string name = u"Stream";
      for (char ch : std::to_string(i)) name += static_cast<char16_t>(ch);
      Put(*c, name, static_cast<std::size_t>(i) * 37, 50 + static_cast<std::uint32_t>(i));
    }
    doc->Commit();
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string cmd = argc > 1 ? argv[1] : "";
    if (cmd == "write" && argc == 3) {
      WriteAll(argv[2]);
    } else if (cmd == "dump" && argc == 3) {
      auto doc = CompoundDocument::OpenFile(argv[2]);
      // The path column stays empty for the root, which keeps the class id in the same column as
      // on D lines.
      std::printf("R\t\t%s\n", ClsidText(doc->Root().Clsid()).c_str());
      Dump(doc->Root(), "");
    } else if (cmd == "copy" && argc == 4) {
      auto in = CompoundDocument::OpenFile(argv[2]);
      auto out = CompoundDocument::CreateFile(argv[3]);
      in->Root().CopyTo(out->Root());
      out->Commit();
    } else if (cmd == "extra" && argc == 4) {
      auto in = CompoundDocument::OpenFile(argv[2]);
      TExtraObjects extra;
      extra.KeepFrom(in->Root());
      extra.LoadStreams(in->Root());
      std::u16string bookName;
      // If several names match, the last one enumerated is used.
      for (const auto& e : in->Root().EnumElements())
        if (IsBookStreamName(e.Name)) bookName = e.Name;
      auto out = CompoundDocument::CreateFile(argv[3]);
      extra.SaveStreams(out->Root());
      auto book = in->Root().OpenStream(bookName);
      std::vector<std::uint8_t> d(static_cast<std::size_t>(book->Size()));
      book->Read(d.data(), d.size());
      out->Root().CreateStream(bookName)->Write(d.data(), d.size());
      if (extra.Count() > 0) extra.WriteStorages(out->Root());
      out->Commit();
    } else {
      std::fprintf(stderr, "usage: cfb_tool write DIR | dump FILE | copy IN OUT | extra IN OUT\n");
      return 2;
    }
  } catch (const std::exception& e) {
    // Failures inside a command exit with 1, while a wrong command or argument count exits with 2.
    std::fprintf(stderr, "error: %s\n", e.what());
    return 1;
  }
  return 0;
}
