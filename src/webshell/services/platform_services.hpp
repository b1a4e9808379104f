// The desktop services the page calls within its grant: opener, dialogs,
// files, process, notifications, updater and start with the system.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "webshell/core/app.hpp"

namespace webshell {

class OpenerService final : public Service {
 public:
  using Launcher = std::function<Result<void>(const std::string& uri)>;
  explicit OpenerService(Launcher launcher = nullptr);
  [[nodiscard]] std::string name() const override { return "opener"; }
  void invoke(App& app, const std::string& operation, const Invocation& call) override;

 private:
  Launcher launcher_;
};

class DialogService final : public Service {
 public:
  [[nodiscard]] std::string name() const override { return "dialog"; }
  void invoke(App& app, const std::string& operation, const Invocation& call) override;
};

class FsService final : public Service {
 public:
  [[nodiscard]] std::string name() const override { return "fs"; }
  void invoke(App& app, const std::string& operation, const Invocation& call) override;
};

class ProcessService final : public Service {
 public:
  using Restart = std::function<Result<void>()>;
  explicit ProcessService(Restart restart = nullptr);
  [[nodiscard]] std::string name() const override { return "process"; }
  void invoke(App& app, const std::string& operation, const Invocation& call) override;

 private:
  Restart restart_;
};

class NotificationService final : public Service {
 public:
  [[nodiscard]] std::string name() const override { return "notification"; }
  void invoke(App& app, const std::string& operation, const Invocation& call) override;
};

class UpdaterService final : public Service {
 public:
  [[nodiscard]] std::string name() const override { return "updater"; }
  void invoke(App& app, const std::string& operation, const Invocation& call) override;
};

class AutostartService final : public Service {
 public:
  explicit AutostartService(std::vector<std::string> launch_args) : launch_args_(std::move(launch_args)) {}
  [[nodiscard]] std::string name() const override { return "autostart"; }
  void invoke(App& app, const std::string& operation, const Invocation& call) override;
  [[nodiscard]] const std::vector<std::string>& launch_args() const { return launch_args_; }

 private:
  std::vector<std::string> launch_args_;
};

}  // namespace webshell
