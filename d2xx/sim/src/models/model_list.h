// The device models of the simulator, one line each: SIM_MODEL("config name", factory).
// A model lives in its own file in this folder and defines
//   std::shared_ptr<sim::Device> factory(const sim::DeviceParams &params);
// inside namespace sim. (No include guard: this list is included once per use.)
SIM_MODEL("etp", makeGenericEtp)
SIM_MODEL("rtt", makeGenericRtt)
SIM_MODEL("direct", makeDirectAccess)
SIM_MODEL("korvex-k20", makeKorvexK20)
SIM_MODEL("korvex-k10", makeKorvexK10)
SIM_MODEL("korvex-k30", makeKorvexK30)
SIM_MODEL("korvex-micro5", makeKorvexMicro5)
SIM_MODEL("korvex-k40d", makeKorvexK40D)
SIM_MODEL("korvex-k40a", makeKorvexK40A)
