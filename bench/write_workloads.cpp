// Writes every workload into a folder, for timing the programs on files:
// the input files, the files beside them (maps) and workloads.txt, one line per run:
//   name <TAB> file <TAB> 1 when z80dasm runs on it too, else 0 <TAB> options
#include <cstdio>
#include <fstream>
#include <set>
#include <string>

#include "workloads.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  std::ofstream manifest(folder + "/workloads.txt");
  std::set<std::string> written;
  for (const auto& w : velkor::bench::AllWorkloads()) {
    if (written.insert(w.fileName).second) {
      std::ofstream file(folder + "/" + w.fileName, std::ios::binary);
      file.write(reinterpret_cast<const char*>(w.bytes.data()),
                 static_cast<std::streamsize>(w.bytes.size()));
      if (!file) {
        std::perror(w.fileName.c_str());
        return 1;
      }
    }
    for (const auto& [name, text] : w.files) {
      std::ofstream file(folder + "/" + name, std::ios::binary);
      file << text;
      if (!file) {
        std::perror(name.c_str());
        return 1;
      }
    }
    manifest << w.name << '\t' << w.fileName << '\t' << (w.z80dasm ? 1 : 0) << '\t';
    for (size_t i = 0; i < w.options.size(); ++i) manifest << (i ? " " : "") << w.options[i];
    manifest << '\n';
  }
  return manifest ? 0 : 1;
}
