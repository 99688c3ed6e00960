// Runs the device model as the simulator's vectors are defined: inputs set, output enable held
// active, one clock pulse on pin 1 (where the fit has registers), outputs read.
#include "device/device_model.h"
#include "device/fit.h"

namespace velna::device {

struct PartRun::State {
  DeviceModel model;
  std::vector<std::pair<uint32_t, int>> inputs, outputs;  // signal, pin
  bool clocked;
  State(const FuseMap& map, const FitDesign& design, const Fit& fit) : model(map), clocked(fit.clocked) {
    for (uint32_t s = 0; s < design.signals.size() && s < fit.pin.size(); ++s) {
      const int p = fit.pin[s];
      if (p == 0) continue;
      if (design.signals[s].kind != SignalKind::input) outputs.push_back({s, p});
      else if (!(clocked && p == 1) && p != fit.output_enable_pin) inputs.push_back({s, p});
    }
    if (fit.output_enable_pin != 0) model.drive(fit.output_enable_pin, 0);
  }
};

PartRun::PartRun(const FuseMap& map, const FitDesign& design, const Fit& fit)
    : state_(std::make_unique<State>(map, design, fit)) {}
PartRun::~PartRun() = default;

const std::string& PartRun::configuration_error() const { return state_->model.configuration_error(); }

bool PartRun::vector(std::vector<uint8_t>& levels) {
  DeviceModel& m = state_->model;
  for (auto [s, p] : state_->inputs) m.drive(p, levels[s] & 1);
  bool settled = m.settle();
  if (state_->clocked) settled = m.clock_pulse() && settled;
  for (auto [s, p] : state_->outputs) levels[s] = static_cast<uint8_t>(m.pin(p));
  return settled;
}

}  // namespace velna::device
