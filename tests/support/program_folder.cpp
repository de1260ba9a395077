#include "support/program_folder.h"

#include <sys/stat.h>

#include <stdexcept>

namespace qv::test {

ProgramFolder::ProgramFolder(std::unique_ptr<PathFlavour> pathFlavour)
    : flavour(std::move(pathFlavour)) {
    // The cache folder by its Linux name: a Windows flavour's name would lie beside the folder, not in it.
    if (real.makeFolder(folder / "cache", 0700) || real.makeFolder(folder / "bin", 0755)) {
        throw std::runtime_error("cannot make the program folder's folders");
    }
}

std::string ProgramFolder::program(const std::string& name, std::string_view contents, unsigned mode) {
    const std::string path = folder / ("bin/" + name);
    writeFile(path, contents);
    if (::chmod(path.c_str(), mode) != 0) {
        throw std::runtime_error("cannot set the mode of " + path);
    }
    return path;
}

} // namespace qv::test
