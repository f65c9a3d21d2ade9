// The chart that plenvar writes, pixel for pixel, against pictures kept from
// before the rows were drawn straight into the chart (when each row was a
// bitmap of its own, laid over the grid with its magenta transparent): every
// example against its docs/NAME.png, and the sets in tests/charts (steep and
// clipped budget plots, marks and requests in colours the chart would store
// as its transparent one and so draws with green 4, labels over markers and
// period marks) against tests/charts/NAME.png. A set runs with the options
// of its NAME.args, one a line, when it has one.
#include <dirent.h>

#include <algorithm>
#include <sstream>

#include "testing/ImageSupport.h"

namespace {

struct Picture {
  std::string taskSet;  // the NAME.in to run
  std::string expected;  // the PNG it must give
};

std::ostream& operator<<(std::ostream& out, const Picture& picture) { return out << picture.taskSet; }

std::vector<Picture> picturesIn(const std::string& sets, const std::string& pictures) {
  std::vector<Picture> found;
  std::string source = std::string(PLENVAR_SOURCE_DIR) + "/";
  if (DIR* listing = opendir((source + sets).c_str())) {
    while (dirent* entry = readdir(listing)) {
      std::string file = entry->d_name;
      if (file.size() <= 3 || file.compare(file.size() - 3, 3, ".in") != 0) continue;
      std::string name = file.substr(0, file.size() - 3);
      found.push_back({source + sets + "/" + file, source + pictures + "/" + name + ".png"});
    }
    closedir(listing);
  }
  std::sort(found.begin(), found.end(), [](const Picture& a, const Picture& b) { return a.taskSet < b.taskSet; });
  return found;
}

std::vector<Picture> allPictures() {
  std::vector<Picture> pictures = picturesIn("examples", "docs");
  std::vector<Picture> charts = picturesIn("tests/charts", "tests/charts");
  pictures.insert(pictures.end(), charts.begin(), charts.end());
  return pictures;
}

class ChartPicture : public testing::TestWithParam<Picture> {};

TEST_P(ChartPicture, BmpHasEveryPixelOfTheKeptPicture) {
  const Picture& picture = GetParam();
  ScratchDirectory scratch;
  writeFile("set.in", readFile(picture.taskSet));
  std::vector<std::string> arguments;
  std::string argsPath = picture.taskSet.substr(0, picture.taskSet.size() - 3) + ".args";
  if (fileExists(argsPath)) {
    std::istringstream lines(readFile(argsPath));
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty()) arguments.push_back(line);
    }
  }
  arguments.push_back("set");
  ProgramRun run = runPlenvar(arguments);
  ASSERT_EQ(run.status, 0) << run.err;
  BmpImage bmp = readBmp("set.bmp");
  PngImage expected = readPng(picture.expected);
  ASSERT_EQ(bmp.width, expected.width);
  ASSERT_EQ(bmp.height, expected.height);
  for (int y = 0; y < bmp.height; ++y) {
    for (int x = 0; x < bmp.width; ++x) ASSERT_EQ(bmp.at(x, y), expected.at(x, y)) << "at (" << x << ", " << y << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(Charts, ChartPicture, testing::ValuesIn(allPictures()),
                         [](const testing::TestParamInfo<Picture>& info) {
                           std::string name = info.param.taskSet.substr(info.param.taskSet.rfind('/') + 1);
                           return name.substr(0, name.size() - 3);
                         });

}  // namespace
