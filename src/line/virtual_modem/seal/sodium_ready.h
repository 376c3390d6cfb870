// libsodium starts once per process, before the first of its functions that needs it (the
// random source, the scalar and point functions): every entry of this library calls this.
#pragma once

namespace riverlink::line::virtual_modem::seal {

void sodiumReady();

}  // namespace riverlink::line::virtual_modem::seal
