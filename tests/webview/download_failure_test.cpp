/*
 * Of the errno values tried here, EEXIST alone asks for another name; a full disk or a read-only
 * file system would refuse the next name too.
 */
#include "src/webview/download_failure.hpp"

#include <gtest/gtest.h>

namespace qelto {
namespace {

TEST(DownloadFailure, OnlyAnExistingNameMovesOnToTheNextName) {
  EXPECT_EQ(classify_create_error(EEXIST), name_attempt::taken);
  for (const int error :
       {EACCES, EPERM, EROFS, ENOSPC, EDQUOT, ENOENT, ENOTDIR, ENAMETOOLONG, EIO, EMFILE}) {
    EXPECT_EQ(classify_create_error(error), name_attempt::failed) << error;
  }
}

}  // namespace
}  // namespace qelto
