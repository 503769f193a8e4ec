// The shared fixture folders of tests/support are keyed by their
// definitions: the same definitions reuse one build, edited ones rebuild.
#include "support/fixture_directory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(FixtureDirectoryTest, RebuildsWhenTheDefinitionsChange) {
  const fs::path root = fs::path(NXPDF_TEST_DATA_DIR) / "fixture_directory_test";
  fs::remove_all(root);
  fs::create_directories(root);
  const fs::path definitions = root / "definitions.txt";
  int builds = 0;
  auto build = [&](const fs::path& dir) {
    ++builds;
    std::ofstream(dir / "made.txt") << builds;
    return true;
  };
  auto read = [](const fs::path& dir) {
    std::string text;
    std::ifstream(dir / "made.txt") >> text;
    return text;
  };

  std::ofstream(definitions) << "fixture a\n";
  auto first = nxpdf::test::FixtureDirectory(root, "set", build, definitions);
  auto again = nxpdf::test::FixtureDirectory(root, "set", build, definitions);
  ASSERT_TRUE(first && again);
  EXPECT_EQ(*first, *again);
  EXPECT_EQ(builds, 1);
  EXPECT_EQ(read(*again), "1");
  // The first 8 bytes of SHA-256("fixture a\n"), as sha256sum prints it.
  EXPECT_EQ(first->filename().string(), "set-c2d6903c50692867");

  std::ofstream(definitions) << "fixture a\nfixture b\n";
  auto edited = nxpdf::test::FixtureDirectory(root, "set", build, definitions);
  ASSERT_TRUE(edited);
  EXPECT_NE(*edited, *first);
  EXPECT_EQ(builds, 2);
  EXPECT_EQ(read(*edited), "2");
  EXPECT_FALSE(fs::exists(*first));  // the stale folder is gone

  // The compiler names sources relative to the build folder when ccache
  // rewrites paths; such a name is found there (the test data folder is
  // tests/data of the build folder).
  EXPECT_TRUE(nxpdf::test::FixtureDirectory(root, "relative", build,
                                            "tests/data/fixture_directory_test/definitions.txt"));
  EXPECT_EQ(builds, 3);

  // A build that cannot run publishes nothing.
  std::ofstream(definitions) << "fixture c\n";
  EXPECT_FALSE(nxpdf::test::FixtureDirectory(root, "set", [](const fs::path&) { return false; }, definitions));
  fs::remove_all(root);
}

}  // namespace
