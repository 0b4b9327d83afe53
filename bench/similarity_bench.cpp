// The duplicate finder's fuzzy comparison: every key against every later
// key (2,000 keys of 40-80 characters by default), timed, and the same
// pairs timed through Python's difflib SequenceMatcher (autojunk off) when
// python3 is there. The target: no slower than difflib.
//
//   similarity_bench [--keys N] [--no-python]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "app/references/batch/duplicate_finder.h"

// Any unknown argument, or --keys without a value, exits with 2; a --keys value that atoi cannot
// read gives 0 keys and so no pairs.
int main(int argc, char** argv) {
  int count = 2000;
  bool python = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--keys" && i + 1 < argc) {
      count = std::atoi(argv[++i]);
    } else if (arg == "--no-python") {
      python = false;
    } else {
      std::cerr << "usage: similarity_bench [--keys N] [--no-python]\n";
      return 2;
    }
  }
  std::mt19937 random(42);
  const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ ,.";
  std::vector<std::string> keys;
  for (int i = 0; i < count; ++i) {
    // random() % 41 is 0 to 40, so each key has 40 to 80 characters, the leading space included.
    const int length = 40 + static_cast<int>(random() % 41);
    std::string key = " ";
    for (int k = 1; k < length; ++k) key += letters[random() % letters.size()];
    keys.push_back(key);
  }
  const auto start = std::chrono::steady_clock::now();
  long long total = 0;
  long long pairs = 0;
  // Each unordered pair is compared once: 2,000 keys give 2000*1999/2 = 1,999,000 pairs; a + 1 <
  // size keeps the unsigned index from wrapping when there are no keys.
  for (std::size_t a = 0; a + 1 < keys.size(); ++a) {
    for (std::size_t b = a + 1; b < keys.size(); ++b) {
      total += lumora::references::similarity(keys[b], keys[a]);
      ++pairs;
    }
  }
  const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::cout << "similarity: " << pairs << " pairs in " << ours << " s (checksum " << total << ")\n";
  // Flushed so these lines come out before anything the python3 child writes to the same output.
  std::cout.flush();
  if (!python || std::system("command -v python3 >/dev/null 2>&1") != 0) return 0;
  const std::string file = "similarity_bench_keys.txt";
  {
    std::ofstream out(file);
    for (const std::string& key : keys) out << key << '\n';
  }
  // Per pair the checksum adds 2*matched/(total length) as a percentage rounded half up: 30
  // matched characters of keys of 50 and 60 give 60000//110 = 545, then (545+5)//10 = 55.
  const std::string script =
      "import difflib,sys,time\n"
      "k=[l.rstrip('\\n') for l in open(sys.argv[1])]\n"
      "t=time.time();s=0\n"
      "for a in range(len(k)-1):\n"
      " for b in range(a+1,len(k)):\n"
      "  m=difflib.SequenceMatcher(None,k[b],k[a],autojunk=False)\n"
      "  n=sum(x.size for x in m.get_matching_blocks())\n"
      "  s+=(2000*n//(len(k[a])+len(k[b]))+5)//10\n"
      "print('difflib: %.3f s (checksum %d)'%(time.time()-t,s))\n";
  // The quoted 'PY' heredoc keeps the shell from expanding anything in the script, which reaches
  // python3 as its -c text with the key file as sys.argv[1].
  const std::string command = "python3 -c \"$(cat <<'PY'\n" + script + "PY\n)\" " + file;
  const int rc = std::system(command.c_str());
  std::remove(file.c_str());
  return rc == 0 ? 0 : 1;
}
