// What the shared platform code needs from the backend that runs (posix or
// sim). Nothing above the platform layer includes this.
#pragma once

namespace backend {

// Shows the cell model (posix: sends what changed to the terminal).
void present();
// Rings the bell now.
void ring_bell();

}  // namespace backend
