// Whether an X display opens: kept apart because Xlib's names clash with the platform's.
#pragma once

bool XDisplayOpens();
