#pragma once

namespace rx::sim {

class VirtualLine;

// The modules of the demonstration line: 1 W247, 2 W647, 3 W847, 4 W947, 5 L247, 6 Q657,
// 7 N247, 8 D905, all at speed code 6.
void addDemoModules(VirtualLine& line);

} // namespace rx::sim
