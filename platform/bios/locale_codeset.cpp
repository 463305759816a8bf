/*
 * Works out a character set from the locale environment and a locale name, using string handling
 * and one constant table. The name found in the environment is meant to be passed to the lookup,
 * which takes an explicit codeset first, then the table, then UTF-8. Codesets from the name and
 * from the table go through the same normalisation, so callers compare against one spelling.
 */
#include "platform/bios/locale_codeset.h"

#include <cstdlib>

namespace {

// The locales of the C library's list of supported locales whose name has no codeset and whose
// set is not UTF-8, by set. Names added to that list since are all UTF-8.
struct legacy_locales {
  std::string_view codeset;
  std::string_view names; // blank-separated
};

// Adjacent literals are joined by the compiler, so each continued line must keep its final blank;
// without it two names would fuse and neither would match.
constexpr legacy_locales legacy_names[] = {
    {"ISO-8859-1",
     "aa_DJ af_ZA br_FR ca_ES da_DK de_AT de_BE de_CH de_DE de_IT de_LU en_AU en_BW en_CA en_DK "
     "en_GB en_HK en_IE en_NZ en_PH en_SG en_US en_ZA en_ZW es_AR es_BO es_CL es_CO es_CR es_DO "
     "es_EC es_ES es_GT es_HN es_MX es_NI es_PA es_PE es_PR es_PY es_SV es_US es_UY es_VE et_EE "
     "eu_ES eu_FR fi_FI fo_FO fr_BE fr_CA fr_CH fr_FR fr_LU ga_IE gl_ES gv_GB id_ID is_IS it_CH "
     "it_IT kl_GL kw_GB ms_MY nb_NO nl_BE nl_NL nn_NO oc_FR om_KE pt_BR pt_PT so_DJ so_KE so_SO "
     "sq_AL st_ZA sv_FI sv_SE tl_PH uz_UZ wa_BE xh_ZA zu_ZA"},
    {"ISO-8859-15",
     "an_ES ast_ES br_FR@euro ca_AD ca_ES@euro ca_FR ca_IT de_AT@euro de_BE@euro de_DE@euro "
     "de_LU@euro en_IE@euro es_ES@euro eu_ES@euro eu_FR@euro fi_FI@euro fr_BE@euro fr_FR@euro "
     "fr_LU@euro ga_IE@euro gd_GB gl_ES@euro it_IT@euro mg_MG nl_BE@euro nl_NL@euro pt_PT@euro "
     "sv_FI@euro wa_BE@euro"},
    {"ISO-8859-2", "bs_BA cs_CZ hr_HR hsb_DE hu_HU pl_PL ro_RO sk_SK sl_SI"},
    {"ISO-8859-3", "mt_MT"},
    {"ISO-8859-5", "mk_MK ru_RU"},
    {"ISO-8859-6", "ar_AE ar_BH ar_DZ ar_EG ar_IQ ar_JO ar_KW ar_LB ar_LY ar_MA ar_OM ar_QA ar_SA "
                   "ar_SD ar_SY ar_TN ar_YE"},
    {"ISO-8859-7", "el_GR el_GR@euro el_CY"},
    {"ISO-8859-8", "he_IL"},
    {"ISO-8859-9", "ku_TR tr_CY tr_TR"},
    {"ISO-8859-10", "lg_UG"},
    {"ISO-8859-13", "lt_LT lv_LV mi_NZ"},
    {"ISO-8859-14", "cy_GB"},
    {"CP1251", "be_BY bg_BG"},
    {"CP1255", "yi_US"},
    {"KOI8-T", "tg_TJ"},
    {"KOI8-U", "ru_UA uk_UA"},
    {"PT154", "kk_KZ"},
    {"GEORGIAN-PS", "ka_GE"},
    {"TIS-620", "th_TH"},
    {"GB2312", "zh_CN zh_SG"},
    {"BIG5", "zh_TW"},
    {"BIG5-HKSCS", "zh_HK"},
};

bool is_one_of(std::string_view names, std::string_view name) {
  while (!names.empty()) {
    const size_t blank = names.find(' ');
    // Whole names are compared, so "ca_ES" does not match the entry "ca_ES@euro". For the last
    // name `blank` is npos and substr takes all that is left.
    if (names.substr(0, blank) == name) return true;
    names = blank == std::string_view::npos ? std::string_view() : names.substr(blank + 1);
  }
  return false;
}

} // namespace

std::string environment_locale_name() {
  for (const char *variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char *value = std::getenv(variable);
    // Returning builds a std::string, so the result does not depend on later changes to the
    // environment.
    if (value != nullptr && *value != '\0') return value;
  }
  return "";
}

std::string normalise_codeset(std::string_view codeset) {
  std::string normal;
  bool only_digits = true;
  for (char c : codeset) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c >= 'a' && c <= 'z')
      only_digits = false;
    else if (c < '0' || c > '9')
      continue;
    normal += c;
  }
  // "8859-15" becomes "885915" and then "iso885915"; a codeset with no letters or digits stays
  // empty.
  return only_digits && !normal.empty() ? "iso" + normal : normal;
}

std::string codeset_of_locale(std::string_view name) {
  if (name.empty() || name == "C" || name == "POSIX") return "";
  // A name may be the path of a locale's folder; its last component is the name.
  const std::string_view last = name.substr(name.rfind('/') + 1);
  // The folder and the modifier are cut off before the dot is sought, so a dot in either is not
  // taken for a codeset: "de_DE.ISO-8859-15@euro" gives "iso885915".
  const std::string_view without_modifier = last.substr(0, last.find('@'));
  const size_t dot = without_modifier.find('.');
  if (dot != std::string_view::npos) return normalise_codeset(without_modifier.substr(dot + 1));
  // The search uses `last`, modifier included, because "@euro" selects another set; a listed name
  // with an unlisted modifier falls through to "utf8".
  for (const legacy_locales &legacy : legacy_names)
    if (is_one_of(legacy.names, last)) return normalise_codeset(legacy.codeset);
  return "utf8";
}
