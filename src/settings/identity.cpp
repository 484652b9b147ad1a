#include "settings/identity.h"

namespace peelmark {

QString AppCompany;
QString AppProduct;
QString AppTitle;
QString AppVersion;
QString DataFolder;

} // namespace peelmark
