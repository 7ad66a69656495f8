// The data-file command.
//   datafile minimal <out>   writes a file holding only a header chunk
//   datafile dump <file>     lists the chunks of a data file with their records
// The game's own data file is written by its recipe's program (game/assets, "gamedata").
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "datafile/DataFileWriter.h"
#include "datafile/Dump.h"
#include "datafile/Header.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: datafile minimal <output file> | datafile dump <data file>\n");
    return 2;
  }
  if (std::strcmp(argv[1], "dump") == 0) {
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "datafile: cannot read %s\n", argv[2]);
      return 1;
    }
    datafile::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::fputs(datafile::Dump(bytes).c_str(), stdout);
    return 0;
  }
  if (std::strcmp(argv[1], "minimal") != 0) {
    std::fprintf(stderr, "datafile: unknown command \"%s\"\n", argv[1]);
    return 2;
  }
  datafile::Writer w;
  datafile::WriteHeader(w, datafile::Gen8Header{});
  if (!datafile::WriteFile(argv[2], w.Finish())) {
    std::fprintf(stderr, "datafile: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
