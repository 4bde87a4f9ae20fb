#include "biff/CompoundDocumentDetail.h"

namespace xls::cfb_detail {

std::shared_ptr<Entry> NewRoot() {
  auto root = std::make_shared<Entry>();
  root->name = u"Root Entry";
  root->type = ElementType::etStorage;
  return root;
}

std::shared_ptr<Entry> Parse(std::span<const std::uint8_t>) {
  throw OleError(OleErrorCode::InvalidFunction, "Not implemented");
}

std::vector<std::uint8_t> Serialize(const Entry&) {
  throw OleError(OleErrorCode::InvalidFunction, "Not implemented");
}

}  // namespace xls::cfb_detail
