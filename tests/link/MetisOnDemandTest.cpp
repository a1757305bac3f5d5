// METIS in the static link: not loaded at start-up, opened by the first
// ordering, and the ordering is METIS' own.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <metis.h>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

bool MetisLoaded() {
  void* handle = ::dlopen("libmetis.so.5", RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  ::dlclose(handle);
  return true;
}

// A 3 x 3 grid graph in METIS' compressed adjacency form.
struct Grid {
  std::vector<idx_t> xadj{0};
  std::vector<idx_t> adjncy;
  Grid() {
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) {
        if (r > 0) adjncy.push_back((r - 1) * 3 + c);
        if (c > 0) adjncy.push_back(r * 3 + c - 1);
        if (c < 2) adjncy.push_back(r * 3 + c + 1);
        if (r < 2) adjncy.push_back((r + 1) * 3 + c);
        xadj.push_back(static_cast<idx_t>(adjncy.size()));
      }
    }
  }
};

TEST(MetisOnDemand, OpensMetisAtTheFirstOrderingAndOrdersWithIt) {
  ASSERT_FALSE(MetisLoaded()) << "METIS was loaded before any ordering";

  Grid grid;
  idx_t vertices = 9;
  std::vector<idx_t> perm(9, -1), iperm(9, -1);
  ASSERT_EQ(METIS_NodeND(&vertices, grid.xadj.data(), grid.adjncy.data(), nullptr, nullptr,
                         perm.data(), iperm.data()),
            METIS_OK);
  EXPECT_TRUE(MetisLoaded());
  std::vector<idx_t> sorted = perm;
  std::sort(sorted.begin(), sorted.end());
  std::vector<idx_t> identity(9);
  std::iota(identity.begin(), identity.end(), 0);
  EXPECT_EQ(sorted, identity) << "not a permutation";
  for (idx_t i = 0; i < 9; ++i) EXPECT_EQ(iperm[perm[i]], i);

  // A vertex separator of the grid splits it into two parts that no edge
  // joins.
  std::vector<idx_t> part(9, -1);
  idx_t separatorSize = 0;
  ASSERT_EQ(METIS_ComputeVertexSeparator(&vertices, grid.xadj.data(), grid.adjncy.data(), nullptr,
                                         nullptr, &separatorSize, part.data()),
            METIS_OK);
  EXPECT_GT(separatorSize, 0);
  EXPECT_EQ(std::count(part.begin(), part.end(), 2), separatorSize);
  for (idx_t v = 0; v < 9; ++v) {
    for (idx_t k = grid.xadj[v]; k < grid.xadj[v + 1]; ++k) {
      const idx_t w = grid.adjncy[k];
      EXPECT_FALSE((part[v] == 0 && part[w] == 1) || (part[v] == 1 && part[w] == 0))
          << "edge " << v << "-" << w << " crosses the separator";
    }
  }
}

}  // namespace
