// The tools page's new-file path, the export plan and its run.

#include <algorithm>
#include <stdexcept>

#include "tools/export.h"
#include "tools_ui/tools_panel.h"
#include "ui/shell_dialogs.h"

namespace pdf::tools_ui {

using namespace DuiLib;
using nxdesk::wstring;

namespace {

wstring ParentOf(const wstring& path) { return FromPath(ToPath(path).parent_path()); }

wstring StemOf(const wstring& path) { return FromPath(ToPath(FileNameOf(path)).stem()); }

wstring Join(const wstring& folder, const wstring& name) { return FromPath(ToPath(folder) / ToPath(name)); }

[[noreturn]] void Refuse(const char* message) { throw std::runtime_error(message); }

}  // namespace

wstring ToolsPanel::SourceFolder() const {
  if (files_.empty()) return {};
  const ToolsFile& source = IsMultiFileMode() || current_ >= files_.size() ? files_.front() : files_[current_];
  return ParentOf(FromPath(source.info.path));
}

wstring ToolsPanel::BaseFolder() const { return outputFolder_.empty() ? SourceFolder() : outputFolder_; }

wstring ToolsPanel::DefaultToolsOutputPath() const {
  if (files_.empty()) return {};
  wstring name;
  switch (mode_) {
    case Mode::Merge: name = u"合并.pdf"; break;
    case Mode::Extract: name = StemOf(FromPath(files_[current_].info.path)) + u"_提取.pdf"; break;
    case Mode::DeletePages: name = StemOf(FromPath(files_[current_].info.path)) + u"_删除后.pdf"; break;
    case Mode::ImagesToPdf: name = StemOf(FromPath(files_.front().info.path)) + u"_图片.pdf"; break;
  }
  return Join(BaseFolder(), name);
}

void ToolsPanel::UpdateToolsPathFields() {
  if (updatingPaths_) return;
  updatingPaths_ = true;
  const ToolsFile* file = CurrentFile();
  const wstring source = file != nullptr ? FromPath(file->info.path) : wstring();
  SetControlTextIfChanged(u"tools_source_path", source);
  SetToolTip(u"tools_source_path", source);
  wstring text;
  wstring tip;
  if (!lastOutputs_.empty()) {
    text = lastOutputs_.front();
    for (const wstring& path : lastOutputs_) tip += (tip.empty() ? u"" : u"\n") + path;
  } else if (customOutput_) {
    text = tip = *customOutput_;
  } else if (files_.empty()) {
    text = tip = outputFolder_;
  } else {
    const wstring fallback = DefaultToolsOutputPath();
    try {
      text = tip = FromPath(nxpdf::tools::FindFreeOutputPath(ToPath(fallback)));
    } catch (const std::exception&) {
      text = fallback;
      tip = u"无法检查同名文件，请确认保存目录可访问。";
    }
  }
  SetControlTextIfChanged(u"tools_folder", text);
  SetToolTip(u"tools_folder", tip);
  updatingPaths_ = false;
}

void ToolsPanel::OnFolderEdited() {
  if (updatingPaths_ || Busy()) return;
  customOutput_ = GetControlText(u"tools_folder");
  lastOutputs_.clear();
  pendingPlan_.reset();
  ShowToolsStatus(u"", false);
  SetToolTip(u"tools_folder", *customOutput_);
  SetVisible(u"tools_open_folder", false);
}

void ToolsPanel::ChooseFolder() {
  const wstring chosen = pdf::ui::ShowFolderDialog(owner_, u"选择 PDF 保存目录");
  if (chosen.empty()) return;
  if (customOutput_) {
    wstring resolved;
    try {
      resolved = ResolveNewPdfPath(*customOutput_, BaseFolder());
    } catch (const std::exception&) {
      resolved = DefaultToolsOutputPath();
    }
    const wstring name = FileNameOf(resolved);
    if (!name.empty()) {
      customOutput_ = Join(chosen, name);
    } else {
      customOutput_.reset();
    }
  }
  outputFolder_ = chosen;
  lastOutputs_.clear();
  pendingPlan_.reset();
  ShowToolsStatus(u"", false);
  RefreshToolsPanel();
}

void ToolsPanel::OpenOutputFolder() {
  wstring folder;
  if (!lastOutputs_.empty()) {
    folder = ParentOf(lastOutputs_.front());
  } else if (!outputFolder_.empty()) {
    folder = outputFolder_;
  } else if (const ToolsFile* file = CurrentFile()) {
    folder = ParentOf(FromPath(file->info.path));
  }
  if (folder.empty()) return;
  if (!pdf::ui::OpenWithShell(owner_, folder)) ShowToolsStatus(u"无法打开保存目录。", true);
}

void ToolsPanel::RelabelCheckBox(std::u16string_view name) {
  const bool checked = IsChecked(name);
  const wstring label = name == u"tools_decrypt" ? u"允许另存为无密码文件" : u"允许另存为无签名文件";
  SetControlTextIfChanged(name, (checked ? u"✓ " : u"□ ") + label);
}

nxpdf::tools::ExportPlan ToolsPanel::BuildToolsExportPlan() const {
  if (files_.empty()) Refuse("请先添加文件。");
  const wstring base = BaseFolder();
  nxpdf::tools::ExportPlan plan;
  plan.allow_encrypted = IsChecked(u"tools_decrypt");
  plan.allow_unsigned = IsChecked(u"tools_unsigned");
  std::vector<const ToolsFile*> sources;
  const ToolsFile& file = files_[std::min(current_, files_.size() - 1)];
  switch (mode_) {
    case Mode::Merge:
    case Mode::ImagesToPdf: {
      nxpdf::tools::ExportOutput output;
      output.path = ToPath(DefaultToolsOutputPath());
      output.pages = pageOrder_.ToPageRefs();
      if (output.pages.empty()) Refuse("请至少保留一页，或添加新的文件。");
      for (const ToolsFile& candidate : files_) {
        if (std::any_of(output.pages.begin(), output.pages.end(),
                        [&](const nxpdf::tools::PageRef& ref) { return ref.session == candidate.info.session; })) {
          sources.push_back(&candidate);
        }
      }
      plan.outputs.push_back(std::move(output));
      break;
    }
    case Mode::Extract:
      if (file.selected.empty()) Refuse("请选择需要提取的页面。");
      plan.outputs.push_back(nxpdf::tools::MakeExportOutput(
          file.info.session, std::vector<std::uint32_t>(file.selected.begin(), file.selected.end()),
          ToPath(DefaultToolsOutputPath())));
      sources.push_back(&file);
      break;
    case Mode::DeletePages:
      if (file.keptPages.kept().size() >= file.info.page_count) Refuse("请先点击缩略图上的 × 删除页面。");
      plan.outputs.push_back(
          nxpdf::tools::MakeExportOutput(file.info.session, file.keptPages.kept(), ToPath(DefaultToolsOutputPath())));
      sources.push_back(&file);
      break;
    default:
      Refuse("请选择需要使用的 PDF 工具。");
  }
  if (customOutput_) AssignNumberedOutputPaths(plan.outputs, ToPath(ResolveNewPdfPath(*customOutput_, base)));
  for (const ToolsFile* source : sources) {
    if (source->info.has_form) Refuse("当前版本可预览含交互表单的文件，暂不支持其页面导出，避免表单功能丢失。");
    if (!source->info.can_assemble) Refuse("该 PDF 的权限不允许组织页面，请使用具备相应权限的文件。");
    if (source->info.encrypted && !plan.allow_encrypted) {
      Refuse("输出将不带密码。请先勾选“允许另存为无密码文件”。");
    }
    if (source->info.is_signed && !plan.allow_unsigned) {
      Refuse("页面重组无法保留原有效签名。请先勾选“允许另存为无签名文件”。");
    }
  }
  return plan;
}

void ToolsPanel::RequestToolsExport() {
  if (Busy() || Loading()) return;
  try {
    pendingPlan_ = BuildToolsExportPlan();
  } catch (const std::exception& e) {
    ShowToolsStatus(ToolsErrorText(e), true);
    return;
  }
  if (runExport_) runExport_();
}

void ToolsPanel::StartPendingToolsExport() {
  if (!pendingPlan_) return;
  try {
    nxpdf::tools::ExportPlan plan = std::move(*pendingPlan_);
    pendingPlan_.reset();
    service_.Export(std::move(plan));
    lastOutputs_.clear();
    ShowToolsStatus(u"正在组织页面…", false);
    SetEnabled(u"tools_cancel", true);
  } catch (const std::exception& e) {
    ShowToolsStatus(ToolsErrorText(e), true);
  }
  RefreshToolsPanel();
}

void ToolsPanel::CancelExport() {
  service_.CancelExport();
  SetEnabled(u"tools_cancel", false);
  ShowToolsStatus(u"正在取消，已完成的输出文件会保留。", false);
}

void ToolsPanel::ShowExportProgress() {
  Progress& progress = service_.CurrentProgress();
  const std::int32_t stage = progress.stage.load();
  const std::int64_t done = progress.done.load();
  const std::int64_t total = progress.total.load();
  const bool saving = stage == static_cast<std::int32_t>(nxpdf::tools::ExportStage::OutputAssembled) ||
                      stage == static_cast<std::int32_t>(nxpdf::tools::ExportStage::OutputSaved);
  ShowToolsStatus(wstring(saving ? u"正在保存…" : u"正在处理…") + u" " + DecimalText(static_cast<std::uint64_t>(done)) +
                      u" / " + DecimalText(static_cast<std::uint64_t>(total)),
                  false);
  if (CControlUI* control = Control(u"tools_progress")) {
    if (auto* bar = static_cast<CProgressUI*>(control->GetInterface(u"Progress"))) {
      bar->SetValue(total > 0 ? static_cast<int>(done * 95 / total) : 0);
    }
  }
}

void ToolsPanel::ShowExportOutcome(PdfToolsService::PollResult& result) {
  if (result.report) {
    const nxpdf::tools::ExportReport& report = *result.report;
    lastOutputs_.clear();
    for (const auto& path : report.outputs) lastOutputs_.push_back(FromPath(path));
    const bool failed = !report.error_message.empty();
    wstring text = report.cancelled ? u"已取消" : failed ? u"处理失败" : u"处理完成";
    text += u"，已保存 " + DecimalText(lastOutputs_.size()) + u" 个 PDF。";
    if (failed) text += nxdesk::Utf8ToWide(report.error_message);
    ShowToolsStatus(text, failed);
    RefreshToolsPanel();
    if (!lastOutputs_.empty()) {
      wstring tip = text + u"\n\n";
      for (const wstring& path : lastOutputs_) tip += path + u"\n";
      SetToolTip(u"tools_status", tip);
    }
    if (!report.cancelled && !failed && lastOutputs_.size() == 1 && exportFinished_) exportFinished_(mode_);
  } else if (!result.exportError.empty()) {
    ShowToolsStatus(result.exportError, true);
    RefreshToolsPanel();
  }
}

}  // namespace pdf::tools_ui
