/*
 * Decides whether content tagged with a PDF optional-content entry is shown.
 * ReadOptionalContentProperties comes first: it resets the shared OptionalContentState and fills
 * it with one visible flag per accepted group, keyed by object number. EvaluateOptionalContent
 * then answers from those flags, with Evaluator recursing through membership dictionaries and
 * visibility expressions. Malformed input travels up as a third result value and at the top
 * becomes visible plus a warning. Warnings gather in the state until TakeCollectedWarnings empties
 * them.
 */
#include "pdf/optional_content.h"

#include <optional>
#include <string_view>

namespace nxpdf::pdf {
namespace {

// kInvalid is kept apart from kInvisible so that a broken part cannot be negated or counted as a
// hidden group; it passes up unchanged.
enum class Visibility { kVisible, kInvisible, kInvalid };

// Accepts null, so the result of a failed dictionary lookup can be passed straight in. An absent
// entry and an unreadable one both come back as null.
const Object* Resolve(const ObjectResolver& resolver, const Object* object) {
  if (object == nullptr) return nullptr;
  core::Result<const Object*> resolved = resolver(*object);
  return resolved ? *resolved : nullptr;
}
const PdfDictionary* ResolveDictionary(const ObjectResolver& resolver, const Object* object) {
  return AsPdfDictionary(Resolve(resolver, object));
}
const std::string* ResolveName(const ObjectResolver& resolver, const Object* object) {
  return AsPdfName(Resolve(resolver, object));
}

// Gives a single object and an array the same form. Elements are returned unresolved, because
// callers need the object number of a reference to find its group. The pointers refer to the array
// or to the argument itself, so they must not be kept longer than those. Elements past the limit
// are dropped, and an unresolvable object gives an empty list.
std::vector<const Object*> CollectOptionalContentMembers(const Object& object, const ObjectResolver& resolver,
                                                         std::size_t limit) {
  std::vector<const Object*> members;
  const Object* resolved = Resolve(resolver, &object);
  if (resolved == nullptr) return members;
  if (const PdfArray* array = AsPdfArray(resolved)) {
    for (std::size_t i = 0; i < array->size() && i < limit; ++i) members.push_back(&(*array)[i]);
  } else {
    // Adds the original object, not the resolved one, to preserve a reference to a single group.
    members.push_back(&object);
  }
  return members;
}

// Works for one query. It reads the group flags but does not change them.
struct Evaluator {
  OptionalContentState& state;
  const ObjectResolver& resolver;
  // Object numbers of the membership dictionaries now being evaluated, used to detect one that
  // contains itself.
  std::set<std::uint32_t> path;

  Visibility Membership(const Object& object, std::uint32_t depth) {
    if (depth > kMaxOptionalContentDepth) return Visibility::kInvalid;
    std::optional<std::uint32_t> entered;
    if (const ObjectReference* reference = AsPdfReference(&object)) {
      // Accepted groups are answered here and never enter the path, so the same group may occur
      // many times in one expression.
      if (auto group = state.group_visibility.find(reference->object_number); group != state.group_visibility.end()) {
        return group->second ? Visibility::kVisible : Visibility::kInvisible;
      }
      if (!path.insert(reference->object_number).second) return Visibility::kInvalid;
      entered = reference->object_number;
    }
    const Visibility result = MembershipDictionary(object, depth);
    // Removing the number lets two sibling operands refer to the same membership dictionary
    // without being taken for a cycle.
    if (entered) path.erase(*entered);
    return result;
  }

  // Evaluates a dictionary that is not an accepted group. Anything whose type is not OCMD counts
  // as visible, including a group that the properties did not list.
  Visibility MembershipDictionary(const Object& object, std::uint32_t depth) {
    const PdfDictionary* dictionary = ResolveDictionary(resolver, &object);
    if (dictionary == nullptr) return Visibility::kInvalid;
    const std::string* type = ResolveName(resolver, FindPdfDictionaryValue(*dictionary, "Type"));
    if (type == nullptr || *type != "OCMD") return Visibility::kVisible;
    // A visibility expression replaces /OCGs and /P completely; neither is read, even if the
    // expression proves invalid.
    if (const Object* ve = FindPdfDictionaryValue(*dictionary, "VE")) return Expression(*ve, depth + 1);
    const Object* ocgs = FindPdfDictionaryValue(*dictionary, "OCGs");
    if (ocgs == nullptr) return Visibility::kInvalid;
    std::vector<const Object*> members = CollectOptionalContentMembers(*ocgs, resolver, kMaxOptionalContentEntries);
    // With no members the count would be 0 of 0, which would satisfy both AllOn and AllOff, so
    // this case is rejected before the policy is applied.
    if (members.empty()) return Visibility::kInvalid;
    std::size_t visible = 0;
    for (const Object* member : members) {
      const Visibility v = Membership(*member, depth + 1);
      // One invalid member spoils the whole result, whatever the policy and the other members say.
      if (v == Visibility::kInvalid) return v;
      if (v == Visibility::kVisible) ++visible;
    }
    const std::string* policy = ResolveName(resolver, FindPdfDictionaryValue(*dictionary, "P"));
    // A missing /P, or one that is not a name, means AnyOn; an unknown name is invalid. With 2 of
    // 3 members visible, AnyOn and AnyOff show the content, AllOn and AllOff hide it.
    const std::string_view p = policy != nullptr ? std::string_view(*policy) : std::string_view("AnyOn");
    bool shown = false;
    if (p == "AnyOn") {
      shown = visible > 0;
    } else if (p == "AllOn") {
      shown = visible == members.size();
    } else if (p == "AnyOff") {
      shown = visible < members.size();
    } else if (p == "AllOff") {
      shown = visible == 0;
    } else {
      return Visibility::kInvalid;
    }
    return shown ? Visibility::kVisible : Visibility::kInvisible;
  }

  // Evaluates an operator array, or passes a non-array operand to Membership. Expression arrays
  // are not entered in the path, so an array that refers to itself is ended by the depth limit and
  // comes out invalid.
  Visibility Expression(const Object& object, std::uint32_t depth) {
    if (depth > kMaxOptionalContentDepth) return Visibility::kInvalid;
    const Object* resolved = Resolve(resolver, &object);
    if (resolved == nullptr) return Visibility::kInvalid;
    const PdfArray* array = AsPdfArray(resolved);
    // Passes the unresolved object, as Membership looks up groups by reference number.
    if (array == nullptr) return Membership(object, depth + 1);
    // An array that is too long is refused here rather than cut, since dropping operands could
    // change the result.
    if (array->empty() || array->size() > kMaxOptionalContentEntries) return Visibility::kInvalid;
    const std::string* op = ResolveName(resolver, &(*array)[0]);
    if (op == nullptr) return Visibility::kInvalid;
    if (*op == "Not") {
      if (array->size() != 2) return Visibility::kInvalid;
      const Visibility v = Expression((*array)[1], depth + 1);
      if (v == Visibility::kInvalid) return v;
      return v == Visibility::kVisible ? Visibility::kInvisible : Visibility::kVisible;
    }
    if (*op != "And" && *op != "Or") return Visibility::kInvalid;
    if (array->size() < 2) return Visibility::kInvalid;
    const bool is_and = *op == "And";
    // Stops at the first operand that settles the result: a hidden one for And, a visible one for
    // Or. An invalid operand after it is therefore not noticed, while one before it makes the
    // expression invalid.
    for (std::size_t i = 1; i < array->size(); ++i) {
      const Visibility v = Expression((*array)[i], depth + 1);
      if (v == Visibility::kInvalid) return v;
      if (is_and && v == Visibility::kInvisible) return v;
      if (!is_and && v == Visibility::kVisible) return v;
    }
    return is_and ? Visibility::kVisible : Visibility::kInvisible;
  }
};

// Sets the flag of the groups listed under the given key. Direct objects and references to groups
// that were not accepted are skipped without a warning, so no new group can be created here.
void ApplyStateArray(OptionalContentState& state, const PdfDictionary& configuration, const ObjectResolver& resolver,
                     const std::string& key, bool visible) {
  const Object* entry = FindPdfDictionaryValue(configuration, key);
  if (entry == nullptr) return;
  const PdfArray* array = AsPdfArray(Resolve(resolver, entry));
  if (array == nullptr) {
    AddOptionalContentWarningOnce(state, "state-array-" + key,
                                  "Ignoring an invalid PDF optional-content /" + key + " array");
    return;
  }
  for (std::size_t i = 0; i < array->size() && i < kMaxOptionalContentEntries; ++i) {
    const ObjectReference* reference = AsPdfReference(&(*array)[i]);
    if (reference == nullptr) continue;
    auto group = state.group_visibility.find(reference->object_number);
    if (group != state.group_visibility.end()) group->second = visible;
  }
}

// Lets a group's own /Usage /View /ViewState override its flag, for applications whose event and
// category are both View. Where several applications name a group, its state is applied again with
// the same outcome.
void ApplyViewUsage(OptionalContentState& state, const PdfDictionary& configuration, const ObjectResolver& resolver) {
  const Object* as = FindPdfDictionaryValue(configuration, "AS");
  if (as == nullptr) return;
  const PdfArray* applications = AsPdfArray(Resolve(resolver, as));
  if (applications == nullptr) {
    AddOptionalContentWarningOnce(state, "applications", "Ignoring an invalid PDF optional-content usage application array");
    return;
  }
  if (applications->size() > kMaxOptionalContentEntries) {
    AddOptionalContentWarningOnce(state, "application-limit",
                                  "Ignoring PDF optional-content usage applications beyond the limit");
  }
  for (std::size_t i = 0; i < applications->size() && i < kMaxOptionalContentEntries; ++i) {
    const PdfDictionary* application = ResolveDictionary(resolver, &(*applications)[i]);
    if (application == nullptr) continue;
    const std::string* event = ResolveName(resolver, FindPdfDictionaryValue(*application, "Event"));
    if (event == nullptr || *event != "View") continue;
    const PdfArray* categories = AsPdfArray(Resolve(resolver, FindPdfDictionaryValue(*application, "Category")));
    if (categories == nullptr) continue;
    for (const Object& category : *categories) {
      const std::string* name = ResolveName(resolver, &category);
      if (name == nullptr || *name != "View") continue;
      const Object* ocgs = FindPdfDictionaryValue(*application, "OCGs");
      if (ocgs != nullptr) {
        for (const Object* member : CollectOptionalContentMembers(*ocgs, resolver, kMaxOptionalContentEntries)) {
          const ObjectReference* reference = AsPdfReference(member);
          if (reference == nullptr) continue;
          auto group = state.group_visibility.find(reference->object_number);
          if (group == state.group_visibility.end()) continue;
          // The index operator would insert a missing key, but groups are entered in both maps
          // together, so a number found in group_visibility has its object here.
          const PdfDictionary* dictionary = ResolveDictionary(resolver, &state.group_objects[reference->object_number]);
          const PdfDictionary* usage = dictionary ? ResolveDictionary(resolver, FindPdfDictionaryValue(*dictionary, "Usage")) : nullptr;
          const PdfDictionary* view = usage ? ResolveDictionary(resolver, FindPdfDictionaryValue(*usage, "View")) : nullptr;
          const std::string* view_state = view ? ResolveName(resolver, FindPdfDictionaryValue(*view, "ViewState")) : nullptr;
          // Any other value, or a missing link in the chain of dictionaries, leaves the flag as
          // /BaseState, /ON and /OFF set it.
          if (view_state != nullptr && *view_state == "ON") group->second = true;
          if (view_state != nullptr && *view_state == "OFF") group->second = false;
        }
      }
      // One match is enough; a repeated View category would only do the same work again.
      break;
    }
  }
}

}  // namespace

void AddOptionalContentWarningOnce(OptionalContentState& state, const std::string& key, const std::string& text) {
  if (state.warned_keys.insert(key).second) state.collected_warnings.push_back(text);
}

// Empties the texts but not warned_keys, so a warning handed out once does not return until the
// properties are read again.
std::vector<std::string> TakeCollectedWarnings(OptionalContentState& state) {
  return std::exchange(state.collected_warnings, {});
}

// Builds the flags in layers, each overriding the one before: all visible, then /BaseState, /ON,
// /OFF and view usage. With base state OFF and group 5 listed under /ON, only group 5 is shown; if
// /OFF lists it too, it is hidden, unless its view state says ON.
void ReadOptionalContentProperties(OptionalContentState& state, const PdfDictionary& catalog,
                                   const ObjectResolver& resolver) {
  // Resetting first means that each early return leaves no groups or warnings from an earlier
  // catalog.
  state = OptionalContentState{};
  const Object* properties_entry = FindPdfDictionaryValue(catalog, "OCProperties");
  if (properties_entry == nullptr) return;
  const PdfDictionary* properties = ResolveDictionary(resolver, properties_entry);
  if (properties == nullptr) {
    AddOptionalContentWarningOnce(state, "properties", "Ignoring invalid PDF optional-content properties");
    return;
  }
  const PdfArray* groups = AsPdfArray(Resolve(resolver, FindPdfDictionaryValue(*properties, "OCGs")));
  if (groups == nullptr) {
    AddOptionalContentWarningOnce(state, "groups", "Ignoring PDF optional-content properties without a valid /OCGs array");
    return;
  }
  if (groups->size() > kMaxOptionalContentEntries) {
    AddOptionalContentWarningOnce(state, "group-limit", "Ignoring PDF optional-content groups beyond the group limit");
  }
  for (std::size_t i = 0; i < groups->size() && i < kMaxOptionalContentEntries; ++i) {
    const Object& entry = (*groups)[i];
    const ObjectReference* reference = AsPdfReference(&entry);
    // Flags are keyed by object number, and a direct object has none.
    if (reference == nullptr) {
      AddOptionalContentWarningOnce(state, "direct-group",
                                    "Ignoring a direct PDF optional-content group; OCG entries must be indirect objects");
      continue;
    }
    const PdfDictionary* group = ResolveDictionary(resolver, &entry);
    const std::string* type = group ? ResolveName(resolver, FindPdfDictionaryValue(*group, "Type")) : nullptr;
    if (type == nullptr || *type != "OCG") {
      AddOptionalContentWarningOnce(state, "invalid-group", "Ignoring an invalid PDF optional-content group");
      continue;
    }
    state.group_visibility.emplace(reference->object_number, true);
    // Stores the reference itself, which ApplyViewUsage resolves again when it needs the group's
    // dictionary.
    state.group_objects.emplace(reference->object_number, entry);
  }
  const Object* d = FindPdfDictionaryValue(*properties, "D");
  // Without a default configuration the groups keep their initial visible state.
  if (d == nullptr) return;
  const PdfDictionary* configuration = ResolveDictionary(resolver, d);
  if (configuration == nullptr) {
    AddOptionalContentWarningOnce(state, "configuration", "Ignoring an invalid PDF default optional-content configuration");
    return;
  }
  if (const std::string* base = ResolveName(resolver, FindPdfDictionaryValue(*configuration, "BaseState"))) {
    if (*base == "OFF") {
      for (auto& [number, visible] : state.group_visibility) visible = false;
    } else if (*base != "ON" && *base != "Unchanged") {
      AddOptionalContentWarningOnce(state, "base-state", "Ignoring an unknown PDF optional-content /BaseState value");
    }
  }
  ApplyStateArray(state, *configuration, resolver, "ON", true);
  ApplyStateArray(state, *configuration, resolver, "OFF", false);
  ApplyViewUsage(state, *configuration, resolver);
}

// Each call starts with an empty path, and the state changes only by a possible warning. Invalid
// input shows the content, so a defect in the file does not make parts of a page disappear.
bool EvaluateOptionalContent(OptionalContentState& state, const Object& oc, const ObjectResolver& resolver) {
  Evaluator evaluator{state, resolver, {}};
  const Visibility result = evaluator.Membership(oc, 0);
  if (result == Visibility::kInvalid) {
    AddOptionalContentWarningOnce(state, "evaluation",
                                  "Ignoring an invalid PDF optional-content membership or visibility expression; "
                                  "content was kept visible");
    return true;
  }
  return result == Visibility::kVisible;
}

}  // namespace nxpdf::pdf
