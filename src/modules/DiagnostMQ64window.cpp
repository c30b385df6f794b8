/*
 * Adds a picture to Frame4, which must exist before buildOwn runs.
 */
#include "modules/DiagnostMQ64window.h"

#include <QGroupBox>
#include <QLabel>

#include "modules/DiagnostMQ64.h"
#include "platform/icons.h"

namespace rx {

DiagnostMQ64::DiagnostMQ64(TestHost& host, std::uint8_t address) : TestFrame(host, diagnostMQ64Description(), address)
{
}

void DiagnostMQ64::buildOwn(FrameControls& ui)
{
    auto* image = placed(new QLabel(ui.area("Frame4")), 5900, 240, 600, 300, "Image1");
    image->setPixmap(toolbarIcon(ToolbarIcon::Test).pixmap(32, 32));
    // In pixels, replacing the twips size above, so that the 32-pixel picture fits.
    image->resize(36, 36);
}

} // namespace rx
