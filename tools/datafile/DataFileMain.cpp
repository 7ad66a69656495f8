// The data-file command.
//   datafile game <out>      writes the game's data file
//   datafile minimal <out>   writes a file holding only a header chunk
#include <cstdio>
#include <cstring>

#include "GameDataFile.h"
#include "datafile/DataFileWriter.h"
#include "datafile/Gen8.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: datafile game|minimal <output file>\n");
    return 2;
  }
  datafile::Bytes bytes;
  if (std::strcmp(argv[1], "game") == 0) {
    bytes = game_assets::BuildGameDataFile();
  } else if (std::strcmp(argv[1], "minimal") == 0) {
    datafile::Writer w;
    datafile::WriteGen8(w, datafile::Gen8Header{});
    bytes = w.Finish();
  } else {
    std::fprintf(stderr, "datafile: unknown kind \"%s\"\n", argv[1]);
    return 2;
  }
  if (!datafile::WriteFile(argv[2], bytes)) {
    std::fprintf(stderr, "datafile: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
