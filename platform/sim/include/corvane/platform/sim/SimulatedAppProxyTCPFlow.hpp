#pragma once
// A program's flow that a test plays: reads and writes wait until the test answers them, and
// answers run on the flow's executor, as the real flow's completions do.

#include <asio/any_io_executor.hpp>
#include <deque>

#include "corvane/platform/AppProxyTCPFlow.hpp"

namespace corvane {

class SimulatedAppProxyTCPFlow final : public AppProxyTCPFlow {
 public:
  explicit SimulatedAppProxyTCPFlow(asio::any_io_executor executor, ProxyEndpoint remote = {"192.0.2.1", 443});

  void open(Completion completion) override;
  void readData(ReadCompletion completion) override;
  void write(Bytes bytes, Completion completion) override;
  void closeWrite() override { ++writeCloses_; }
  void closeRead() override { ++readCloses_; }
  ProxyEndpoint remoteEndpoint() const override { return remote_; }
  std::optional<std::string> remoteHostname() const override { return hostname_; }
  std::optional<pid_t> sourcePID() const override { return pid_; }
  std::optional<uid_t> sourceUID() const override { return uid_; }
  std::optional<asio::any_io_executor> queue() const override { return executor_; }

  void setHostname(std::optional<std::string> hostname) { hostname_ = std::move(hostname); }
  void setPID(std::optional<pid_t> pid) { pid_ = pid; }
  void setUID(std::optional<uid_t> uid) { uid_ = uid; }
  // Makes open() fail with this error.
  void failOpenWith(NetworkError error) { openError_ = std::move(error); }
  // Whether writes complete by themselves (the default) or wait for completeWrite().
  void setWritesCompleteAtOnce(bool atOnce) { writesAtOnce_ = atOnce; }

  // Answers the oldest waiting read or write; false when none waits.
  bool completeRead(std::optional<Bytes> bytes, std::optional<NetworkError> error = std::nullopt);
  bool completeWrite(std::optional<NetworkError> error = std::nullopt);

  std::size_t readCalls() const { return readCalls_; }
  std::size_t waitingReads() const { return reads_.size(); }
  std::size_t waitingWrites() const { return writes_.size(); }
  // Every byte handed to write(), in order, whether or not its write completed yet.
  const Bytes& written() const { return written_; }
  int writeCloses() const { return writeCloses_; }
  int readCloses() const { return readCloses_; }

 private:
  asio::any_io_executor executor_;
  ProxyEndpoint remote_;
  std::optional<std::string> hostname_;
  std::optional<pid_t> pid_;
  std::optional<uid_t> uid_;
  bool writesAtOnce_ = true;
  std::optional<NetworkError> openError_;
  std::deque<ReadCompletion> reads_;
  std::deque<Completion> writes_;
  std::size_t readCalls_ = 0;
  Bytes written_;
  int writeCloses_ = 0;
  int readCloses_ = 0;
};

}  // namespace corvane
