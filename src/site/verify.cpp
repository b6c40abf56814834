#include "site/verify.h"

namespace orvik::site {

Status Verify(const std::string& /*project_dir*/, std::ostream& /*out*/) {
  return Fail("verify is not available yet");
}

}  // namespace orvik::site
