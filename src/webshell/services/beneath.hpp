// Opening what the file scope admitted, and nothing else: the folder that
// holds the target is opened beneath the scope entry's root with no link
// followed on the way, and the target itself is then reached from that folder
// without following a link either. A link swapped in after the check makes
// the call fail instead of leading elsewhere.
#pragma once

#include <filesystem>

#include "webshell/core/result.hpp"
#include "webshell/core/unique_fd.hpp"
#include "webshell/services/file_scope.hpp"

namespace webshell::beneath {

// The folder that holds `target.path`, as an O_PATH descriptor; `code`
// receives the errno of a failure (ENOENT when it does not exist).
Result<UniqueFd> open_parent(const ScopedPath& target, int* code = nullptr);

// Opens the folder `folder` (real, absolute) exactly: beneath `root` when it
// lies at or below it, else from the file system's root; no links followed.
Result<UniqueFd> open_folder(const std::filesystem::path& folder, const std::filesystem::path& root,
                             int* code = nullptr);

// Makes every missing folder of `target.path`, from the outermost in, each
// one created in the folder opened before it.
Result<void> make_folders(const ScopedPath& target);

// True when `errno` of a failed open means "a link was in the way".
bool blocked_by_link(int code);

}  // namespace webshell::beneath
