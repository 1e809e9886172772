#pragma once
// The toolkit's own texts (dialogs, standard buttons, the listing view's
// context menu) in German, as the program's own are.

#include <vector>

class QCoreApplication;
class QTranslator;

namespace capdecode {

// Installs the German translations found on this system into app, which
// owns them; returns those installed. A missing one leaves English texts.
std::vector<QTranslator*> InstallGermanTexts(QCoreApplication& app);

}  // namespace capdecode
