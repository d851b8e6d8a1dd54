// Runs a fuzz target over files (or every file of the folders given) without
// libFuzzer: the ordinary build checks the seed corpus this way, and a crash
// found by fuzzing is replayed with the same program.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size);

namespace {

int run_file(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        fprintf(stderr, "cannot read %s\n", path.c_str());
        return 1;
    }
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    int runs = 0;
    for (int i = 1; i < argc; ++i) {
        struct stat st {};
        if (stat(argv[i], &st) != 0) {
            fprintf(stderr, "no such file or folder: %s\n", argv[i]);
            return 1;
        }
        if (!S_ISDIR(st.st_mode)) {
            if (run_file(argv[i]) != 0)
                return 1;
            ++runs;
            continue;
        }
        DIR *d = opendir(argv[i]);
        while (dirent *e = readdir(d)) {
            if (e->d_name[0] == '.')
                continue;
            if (run_file(std::string(argv[i]) + "/" + e->d_name) != 0)
                return 1;
            ++runs;
        }
        closedir(d);
    }
    LLVMFuzzerTestOneInput(nullptr, 0);
    printf("%d inputs replayed\n", runs);
    return runs > 0 ? 0 : 1;
}
