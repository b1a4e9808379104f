// File access for the page, inside the grant's file scope: exists, mkdir,
// read_file, read_text_file, read_dir, write_file, open + write, and
// read_text_file_lines + read_text_file_lines_next. Bytes travel as base64
// text in `data`. Removing, renaming and copying are not offered to the page.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "webshell/core/operations.hpp"

namespace webshell {

struct FsResources;
class FileScope;

class FsService final : public TableService<FsService> {
 public:
  static constexpr std::string_view kName = "fs";
  static std::span<const Operation<FsService>> operations();

  // At most this many open files and line readers per page session.
  static constexpr std::size_t kMaxOpenResources = 64;

  FsService();
  Result<void> initialise(App& app) override;
  void invoke(App& app, const std::string& operation, const Invocation& call) override;

  // The page's file scope, fixed when the service started.
  [[nodiscard]] const std::shared_ptr<FileScope>& scope() const { return scope_; }

  // Drops an open file or line reader; false when `rid` names none.
  bool close_resource(std::uint64_t rid);
  [[nodiscard]] std::size_t open_resources() const;

 private:
  template <auto Run>
  static void on_blocking_pool(FsService& service, App& app, const std::string& operation, const Invocation& call);
  void resolve_directory(const App& app, const Invocation& call);
  std::shared_ptr<FsResources> resources_;
  std::shared_ptr<FileScope> scope_;
};

}  // namespace webshell
