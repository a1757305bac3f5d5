// CHOLMOD in the static link, whose OpenMP regions run on a team of one: a
// supernodal factorisation (the one that enters them) still solves, and no
// OpenMP runtime is loaded.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <suitesparse/cholmod.h>

#include <cmath>
#include <vector>

namespace {

// The five-point Laplacian of an n x n grid plus the identity: symmetric,
// positive definite, with enough fill for large supernodes.
cholmod_sparse* GridLaplacian(int n, cholmod_common* common) {
  const int size = n * n;
  std::vector<int> rows, columns;
  std::vector<double> values;
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) {
      const int i = r * n + c;
      rows.push_back(i), columns.push_back(i), values.push_back(5.0);
      // The lower triangle only: the matrix is stored symmetric.
      if (c + 1 < n) rows.push_back(i + 1), columns.push_back(i), values.push_back(-1.0);
      if (r + 1 < n) rows.push_back(i + n), columns.push_back(i), values.push_back(-1.0);
    }
  }
  cholmod_triplet* triplet =
      cholmod_allocate_triplet(size, size, values.size(), -1, CHOLMOD_REAL, common);
  for (std::size_t k = 0; k < values.size(); ++k) {
    static_cast<int*>(triplet->i)[k] = rows[k];
    static_cast<int*>(triplet->j)[k] = columns[k];
    static_cast<double*>(triplet->x)[k] = values[k];
  }
  triplet->nnz = values.size();
  cholmod_sparse* matrix = cholmod_triplet_to_sparse(triplet, triplet->nnz, common);
  cholmod_free_triplet(&triplet, common);
  return matrix;
}

TEST(SerialOpenMP, ASupernodalFactorisationSolvesOnATeamOfOne) {
  cholmod_common common;
  cholmod_start(&common);
  common.supernodal = CHOLMOD_SUPERNODAL;
  common.nmethods = 1;
  common.method[0].ordering = CHOLMOD_AMD;

  const int n = 40;
  cholmod_sparse* a = GridLaplacian(n, &common);
  ASSERT_NE(a, nullptr);
  // b = A * ones, so the solution is all ones.
  cholmod_dense* ones = cholmod_ones(a->nrow, 1, CHOLMOD_REAL, &common);
  cholmod_dense* b = cholmod_zeros(a->nrow, 1, CHOLMOD_REAL, &common);
  double alpha[2] = {1, 0}, beta[2] = {0, 0};
  cholmod_sdmult(a, 0, alpha, beta, ones, b, &common);

  cholmod_factor* factor = cholmod_analyze(a, &common);
  ASSERT_NE(factor, nullptr);
  ASSERT_TRUE(cholmod_factorize(a, factor, &common));
  EXPECT_EQ(common.status, CHOLMOD_OK);
  EXPECT_TRUE(factor->is_super) << "the factorisation was not supernodal";

  cholmod_dense* x = cholmod_solve(CHOLMOD_A, factor, b, &common);
  ASSERT_NE(x, nullptr);
  double worst = 0;
  for (std::size_t i = 0; i < x->nrow; ++i) {
    worst = std::fmax(worst, std::fabs(static_cast<double*>(x->x)[i] - 1.0));
  }
  EXPECT_LT(worst, 1e-12);

  cholmod_free_dense(&x, &common);
  cholmod_free_factor(&factor, &common);
  cholmod_free_dense(&b, &common);
  cholmod_free_dense(&ones, &common);
  cholmod_free_sparse(&a, &common);
  cholmod_finish(&common);

  EXPECT_EQ(::dlopen("libgomp.so.1", RTLD_NOW | RTLD_NOLOAD), nullptr)
      << "an OpenMP runtime is loaded";
}

}  // namespace
