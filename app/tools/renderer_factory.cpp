/*
 * Keeps one renderer factory for the whole process and does both the swap and the read under one
 * mutex.
 */
#include <mutex>
#include <utility>

#include "tools/backend.h"

namespace nxpdf::tools::backend {
namespace {

std::mutex factory_mutex;

RendererFactory& FactorySlot() {
  static RendererFactory factory = MakeDefaultRenderer;
  return factory;
}

}  // namespace

RendererFactory SetRendererFactory(RendererFactory factory) {
  std::lock_guard lock(factory_mutex);
  // An empty factory selects the default again.
  if (!factory) factory = MakeDefaultRenderer;
  return std::exchange(FactorySlot(), std::move(factory));
}

RendererFactory CurrentRendererFactory() {
  std::lock_guard lock(factory_mutex);
  return FactorySlot();
}

}  // namespace nxpdf::tools::backend
