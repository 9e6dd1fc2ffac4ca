// Checks of the language file shipped beside the program (data/Trovela.ini).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "library/ui/main_window_texts.h"
#include "platform/ini_file.h"

namespace trovela {
namespace {

// Every key the program looks up, with the French text of each place that shows it.
const std::map<std::string, std::vector<std::string>> kProgramKeys = {
    // main window menus, tool bar, pages and lists
    {"play", {"Lecture"}},
    {"pause", {"Pause"}},
    {"stop", {"Arret", "Stop"}},
    {"file", {"&Fichier", "File"}},
    {"option", {"&Options"}},
    {"find", {"&Rechercher", "Recherche"}},
    {"song", {"&Chansons"}},
    {"see", {"&Voir"}},
    {"lyrics", {"&Paroles"}},
    {"refresh", {"&Actualiser"}},
    {"help", {"&Aide"}},
    {"new", {"&Nouveau..."}},
    {"open", {"&Ouvrir..."}},
    {"save", {"&Enregistrer..."}},
    {"saveas", {"En&registrer sous..."}},
    {"delete", {"Effacer...", "&Supprimer"}},
    {"preview", {"&Aperçu impression"}},
    {"print", {"&Imprimer..."}},
    {"exit", {"&Quitter"}},
    {"preference", {"&Preferences"}},
    {"zora", {"&Trovela"}},
    {"autosave", {"Enregistrement &Auto du bureau", "Sauvegarde &automatique du bureau"}},
    {"savenow", {"&Sauver maintenant"}},
    {"folder", {"&Répertoires"}},
    {"zip", {"Ouvre les &Zip"}},
    {"jukebox", {"&Jukebox et catalogues", "Juke-Box"}},
    {"font", {"&Fontes", "&Polices"}},
    {"mplayer", {"&Lecteur midi"}},
    {"intplayer", {"&Interne"}},
    {"extplayer", {"&Externe"}},
    {"changeext", {"&Change externe"}},
    {"newfind", {"&Nouvelle recherche"}},
    {"nextfind", {"&Suivant"}},
    {"cut", {"&Couper"}},
    {"copy", {"C&opier"}},
    {"paste", {"Co&ller"}},
    {"edit", {"&Editer les infos"}},
    {"insertrem", {"&Insérer un commentaire"}},
    {"about", {"&A propos..."}},
    {"top", {"Toujours visible"}},
    {"fastlist", {"Ecoute &interne"}},
    {"fastliste", {"Ecoute &externe"}},
    {"editmp3", {"&Editer info mp3"}},
    {"insjuke", {"Insérer dans le &Jukebox"}},
    {"addjuke", {"&Ajouter à la fin du Jukebox"}},
    {"subdir", {"Inclure les sous répertoires"}},
    {"counter", {"Nombre de chansons"}},
    {"jukeonoff", {"Marche/Arret du jukebox"}},
    {"normal", {"Normal"}},
    {"random", {"Aléatoire"}},
    {"fsel", {"Depuis la sélection"}},
    {"jukeup", {"Monter"}},
    {"jukedown", {"Descendre"}},
    {"jukeprev", {"Chanson précédente"}},
    {"jukenext", {"Chanson suivante"}},
    {"col0", {"Fichier"}},
    {"col7", {"Index"}},
    {"col1", {"Titre"}},
    {"col2", {"Interprète"}},
    {"col3", {"Style"}},
    {"col4", {"Album"}},
    {"col5", {"Année"}},
    {"col6", {"Image"}},
    {"closeall", {"Tout fermer"}},
    {"openall", {"Tout ouvrir"}},
    {"minimize", {"Réduire la fenêtre"}},
    {"findindex", {"Aller a l'&Index"}},
    {"editlyr", {"Editer les paroles"}},
    {"picture", {"&Images", "&Images "}},
    {"erase", {"&Effacer"}},
    {"backsong", {"&Fond sous les paroles"}},
    {"backdef", {"&Fond a l'arret"}},
    {"ignoreImage", {"Ignore Images"}},
    {"firstImage", {"first Images of the directory"}},
    {"preforder", {"Prefered order"}},
    {"path", {"Modification de chemins"}},
    {"associate", {"Associations"}},
    {"optlyric", {"Options des paroles"}},
    {"record", {"Enregistrer", "Enregistrement"}},
    {"summary", {"Sommaire"}},
    {"listing", {"Fichier liste"}},
    {"log", {"&Log"}},
    {"waves", {"&Waves"}},
    {"multimedia", {"&Multimedia", "Multimedia"}},
    {"mixer", {"&Mixer", "Mixer"}},
    {"midi", {"&Midi"}},
    {"piano", {"&Piano"}},
    // options dialog
    {"close", {"Fermer"}},
    {"locale", {"Locale"}},
    {"jukedelay", {"Secondes entres chansons"}},
    {"backdelay", {"Secondes entres images"}},
    {"titledelay", {"Secondes pour voir les titres"}},
    {"backgroundd", {"Délai entres images", "Delai entres images"}},
    {"listingseparator", {"Listing separator"}},
    {"resetmidi", {"Reset Midi"}},
    {"no", {"None"}},
    {"slow", {"Slow"}},
    {"fast", {"Fast"}},
    {"general", {"General"}},
    {"fade", {"Fade"}},
    {"synth", {"Synthétiseur"}},
    {"soundfont", {"SoundFont"}},
    {"requests", {"Requêtes des téléphones"}},
    {"requestson", {"&Accepter les requêtes du réseau local"}},
    {"requestsport", {"Port"}},
    {"requestscode", {"Code à 4 chiffres exigé"}},
    {"requestsrate", {"Requêtes par minute et par téléphone"}},
    {"requestsdirectly", {"Accepter directement"}},
    {"requestsinvite", {"Adresse et code QR entre les chansons"}},
    {"requestspublished", {"Répertoires et catalogues publiés (aucun coché : ceux des quatre volets)"}},
    {"reqsinger", {"Chanteur"}},
    {"reqsong", {"Chanson"}},
    {"reqtime", {"Heure"}},
    {"reqphone", {"Téléphone"}},
    {"reqwaiting", {"Requêtes des téléphones (%s en attente)"}},
    {"reqaccept", {"A&ccepter"}},
    {"reqaccepthint", {"Met la chanson dans la file du chanteur (un nouveau chanteur entre dans la rotation)"}},
    {"reqrefuse", {"Re&fuser"}},
    {"reqdirectlyhint", {"Les requêtes entrent dans la rotation sans attendre ici"}},
    {"reqinvite", {"Chantez avec nous ! Demandez une chanson depuis votre téléphone"}},
    {"reqcode", {"Code : %s"}},
    {"audioout", {"Sortie audio"}},
    {"automatic", {"Automatique"}},
    // karaoke window, its panel and the console's options
    {"apply", {"&Appliquer"}},
    {"cancel", {"Annuler"}},
    {"image", {"&Image de fond"}},
    {"color", {"Couleur de &Fond", "Couleurs de &Fond"}},
    {"textcolor", {"Couleurs &Texte"}},
    {"tactive", {"Texte &Actif"}},
    {"tpostactive", {"Texte &Post Actif"}},
    {"normalt", {"Texte &Normal"}},
    {"tile", {"&Mosaique"}},
    {"stretch", {"E&tendre"}},
    {"stretchi", {"E&tendre avec proportions"}},
    {"shadow", {"&Ombre sous le texte"}},
    {"fontstyle", {"&Fonte Windows"}},
    {"autoclose", {"Fermeture &automatique"}},
    {"actif", {"&Actif"}},
    {"vertical", {"&Vertical"}},
    {"synchro", {"Barre de Synchro"}},
    {"outport", {"Port Midi"}},
    {"stinpause", {"debut en pause"}},
    {"ssysex", {"Emettre les sysex"}},
    {"marging", {"Réglage des &Marges"}},
    {"scroll", {"Réglage du &Roulement", "Smooth Scroll"}},  // also looked up as "Scroll"
    {"frame", {"&Cadre"}},
    {"center", {"Centra&ge"}},
    {"fullscreen", {"Plein Ecran"}},
    {"vdir", {"&Voir les Répertoires"}},
    {"vmidi", {"Voir le tableau &Midi"}},
    {"delay", {"&Delai paroles"}},
    {"controltop", {"Controle en haut"}},
    {"extract", {"Extraire les &Paroles"}},
    {"diaporama", {"Diaporama"}},
    {"chord", {"Afficher les Accords"}},
    {"backact", {"Couleur sur fond du texte actif"}},
    {"backcol", {"Choix couleur fond texte actif"}},
    {"sbar", {"Synchro bar en bas"}},
    {"clickstyle", {"Mode One Click"}},
    {"smooth", {"Smooth"}},
    {"loop", {"Loop"}},
    {"mute", {"Mute"}},
    {"control", {"Control"}},
    {"display", {"Display"}},
    {"overlay", {"Overlay"}},
    {"format", {"Format"}},
    {"source", {"Source"}},
    {"textencoding", {"Encodage du texte"}},
    {"enc1252", {"Occidental (Windows-1252)"}},
    {"enc850", {"Occidental (DOS 850)"}},
    {"enc1250", {"Europe centrale (Windows-1250)"}},
    {"enc1251", {"Cyrillique (Windows-1251)"}},
    {"enc1253", {"Grec (Windows-1253)"}},
    {"enc1254", {"Turc (Windows-1254)"}},
    {"encsjis", {"Japonais (Shift-JIS)"}},
    {"encgbk", {"Chinois simplifié (GBK)"}},
    {"encbig5", {"Chinois traditionnel (Big5)"}},
    // multimedia window
    {"hcamtv", {"CAM-TV"}},
    {"hvideo", {"VIDEO"}},
    {"himage", {"IMAGE"}},
    {"device", {"device"}},
    // wave recorder
    {"bps", {"Bits/Ech."}},
    {"eps", {"Ech./Sec."}},
    {"mode", {"Mode"}},
    {"srecord", {"Synchroniser avec la musique"}},
    {"rsetup", {"Options d'enregistrement"}},
    {"player", {"Lecteur"}},
    {"recorder", {"Enregistreur"}},
    // singers page, its pop-up items and the next singer banner
    {"rotsingers", {"Chanteurs"}},
    {"rotname", {"Nom du chanteur"}},
    {"rotadd", {"&Ajouter le chanteur"}},
    {"rotplaceend", {"Nouveaux chanteurs à la fin de la rotation"}},
    {"rotplaceround", {"Nouveaux chanteurs dans ce tour"}},
    {"rotjukebox", {"&Jukebox de la rotation"}},
    {"rotjukeboxhint", {"Joue à tour de rôle la prochaine chanson de chaque chanteur"}},
    {"rotafter", {"Montrer le suivant aussi"}},
    {"rotafterhint", {"Entre deux chansons, la fenêtre karaoké montre aussi qui chante après le prochain chanteur"}},
    {"rotregulars", {"&Habitués"}},
    {"rotnewevening", {"Nouvelle soirée..."}},
    {"rotneweveninghint", {"Vide la rotation ; les habitués restent enregistrés"}},
    {"rotneweveningask", {"Commencer une nouvelle soirée ? Les chanteurs de la rotation et leurs chansons sont retirés ; les habitués restent enregistrés."}},
    {"rotup", {"Monter"}},
    {"rotdown", {"Descendre"}},
    {"rotskip", {"&Passer ce tour"}},
    {"rotinactive", {"&Inactif"}},
    {"rotactive", {"&Actif"}},
    {"rotremove", {"Retirer"}},
    {"rotkeep", {"Garder comme habitué"}},
    {"rotkey", {"Tonalité du chanteur"}},
    {"rotsemitones", {"demi-tons"}},
    {"rottempo", {"Tempo"}},
    {"rottempohint", {"Décalage de tempo : battements par minute pour les chansons MIDI, pour cent pour les chansons MP3 et Ogg"}},
    {"rotremovesong", {"Retirer la chanson"}},
    {"rotcolsinger", {"Chanteur"}},
    {"rotcolnext", {"Prochaine chanson"}},
    {"rotcolsongs", {"Chansons"}},
    {"rotcolwait", {"Attente"}},
    {"rotcolkey", {"Tonalité"}},
    {"rotcolstate", {"État"}},
    {"rotcolsong", {"Chanson"}},
    {"rotcollength", {"Durée"}},
    {"rotnext", {"suivant (%s)"}},
    {"rotstinactive", {"inactif"}},
    {"rotstskip", {"passe ce tour"}},
    {"rotstsang", {"a chanté ce tour"}},
    {"rotstregular", {"habitué"}},
    {"rotnoregulars", {"Pas encore d'habitués"}},
    {"rotnotkept", {"La soirée ne sera pas gardée tant que ce fichier n'est pas réparé ou retiré."}},
    {"rotaddto", {"Ajouter au chanteur"}},
    {"rotnewsinger", {"Nouveau chanteur..."}},
    {"rotnewsingerask", {"Nom du nouveau chanteur :"}},
    {"rotbannernext", {"Suivant : %s"}},
    {"rotbannerthen", {"puis %s"}},
    {"rotqueueof", {"Chansons de %s"}},
    {"rotnoone", {"Choisissez un chanteur pour voir ses chansons"}},
    // dialogs and messages
    {"subscan", {"Répertoire en cours"}},
    {"findtext", {"Entrer le texte recherché"}},
    {"findindexl", {"Entrer l'index recherché"}},
    {"chrpath", {"Remplacer"}},
    {"chwpath", {"Par"}},
    {"caprem", {"Commentaire"}},
    {"addrem", {"Entrer le texte du commentaire"}},
    {"qmodlist",
     {"%s est modifiee. Sauver?", "%s modifié. Sauver?", "%s est modifiée. Sauver?",
      "%s est modifié. Sauver?"}},
    {"qjsave",
     {"Seul le type .jbk peut être sauvé dans un fichier. Voulez vous cette "
      "conversion ?"}},
    {"qjyet", {" %s est déja ajouté.\n\rVoulez vous l'ajouter quand même?"}},
    {"qjactif", {"Juke actif. Le stopper?"}},
    {"qfilero", {"%s est en lecture seule."}},
    {"qfileroq",
     {"%s est en lecture seule. Effacer quand meme?",
      "%s est en lecture seule. Ecrire quand meme?"}},
    {"qfildel", {" Supprimer %s?"}},
    {"wfildeler", {"Impossible d'effacer ce fichier"}},
    {"wziper", {"Erreur dans le fichier zip %s"}},
    {"notfound", {"Erreur, %s non trouvé", "Recherche de %s infructueuse"}},
    {"ifngood",
     {"Format incorrect. Ce fichier n'est pas valide",
      "Erreur. Fichier non valide ou erreur systeme"}},
    {"ifnexist", {"Fichier inexistant"}},
    {"filnread", {"Problème de lecture"}},
    {"filnopen", {"Ouverture impossible", "Erreur d'ouverture du fichier"}},
    {"filnwrite", {"Problème d'écriture"}},
    {"waitend", {"La liste n'est pas encore terminée. Attendez SVP"}},
};

// Lowers the letters A to Z only, so the result does not depend on the locale. The bytes of an
// accented UTF-8 letter are all 0x80 or above and pass through unchanged. The string is taken by
// value, so the caller's copy keeps its spelling for failure messages.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Looks a key up without regard to case, in two steps: the lowered key directly, then a scan of
// the table. Returns nullptr for a key the table does not have. The pointer leads into
// kProgramKeys, which is constant and lives for the whole run, so callers may keep it.
const std::vector<std::string>* DefaultsOf(const std::string& key) {
    auto it = kProgramKeys.find(Lower(key));
    if (it == kProgramKeys.end()) {
        // The table itself holds a few keys with capitals. "ignoreImage" is lowered to
        // "ignoreimage", which the direct lookup misses, so both sides are lowered here. "Scroll"
        // never gets this far, as "scroll" is found directly. The loop variable is a reference, so
        // the address returned is that of the table's own list and not of a copy.
        for (const auto& [k, defaults] : kProgramKeys)
            if (Lower(k) == Lower(key)) return &defaults;
        return nullptr;
    }
    return &it->second;
}

// The printf conversions of a text, in order ("%%" is no conversion).
std::string Placeholders(const std::string& text) {
    // Collects one character per conversion, so two texts can be compared for the number, kind and
    // order of their placeholders: "%s est modifié. Sauver?" gives "s", and a text without
    // placeholders gives an empty string.
    std::string out;
    // Writing the bound as i + 1 < size() keeps text[i + 1] in range and copes with an empty text,
    // where size() - 1 would wrap around to a huge number. A lone percent sign at the very end
    // counts as no conversion.
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '%') continue;
        if (text[i + 1] == '%') {
            // Steps over the second percent sign as well. In "%%s" the loop goes from index 0 to
            // index 2 and finds nothing; without this step the second sign would pair with the "s"
            // and count as a conversion.
            ++i;
            continue;
        }
        out += text[i + 1];
    }
    return out;
}

// Returns the whole file as raw bytes for the reader and for Entries. A file that cannot be opened
// is reported with its path and yields an empty text, so the calling test goes on and fails on its
// own checks too. EXPECT is used because a googletest ASSERT can only stand in a function
// returning void.
std::string ShippedFileText() {
    // TROVELA_TEST_DATA is <source>/tests/data; the file lives in <source>/data.
    const char* data = std::getenv("TROVELA_TEST_DATA");
    // Going up twice turns "/src/tests/data" into "/src". The default "tests/data" becomes an
    // empty path, so the file is then sought as "data/Trovela.ini" from the working directory. The
    // variable must not end in a slash: the first step up would only remove the slash, and the
    // result would be "/src/tests".
    std::filesystem::path source =
        std::filesystem::path(data != nullptr ? data : "tests/data").parent_path().parent_path();
    std::string path = (source / "data" / "Trovela.ini").string();
    // Binary mode keeps the line ends as they are in the file, on every platform; Entries deals
    // with a carriage return itself.
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The entries of one section as written in the file (the reader only answers lookups).
std::vector<std::pair<std::string, std::string>> Entries(const std::string& text,
                                                         const std::string& section) {
    // Pairs are kept in file order and repeated keys are kept too. A map would merge the repeats
    // and hide the duplicates that one of the tests looks for.
    std::vector<std::pair<std::string, std::string>> entries;
    std::istringstream lines(text);
    bool inside = false;
    for (std::string line; std::getline(lines, line);) {
        // getline removes only the line feed. With CRLF line ends the carriage return would stay,
        // so "[English]\r" would not match its section and each value would end in an extra
        // character.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            // Each header line sets the flag anew, so the next section ends the current one. The
            // comparison is byte for byte: case, blanks and the UTF-8 form of "Français" must
            // match. Entries ahead of the first header belong to no section and are left out.
            inside = line == "[" + section + "]";
            continue;
        }
        // The split is at the first equals sign, so "a=b=c" gives the key "a" and the value "b=c".
        // Blanks around the sign are not trimmed and become part of the key or value. A line
        // without the sign is passed over.
        std::size_t equals = line.find('=');
        if (inside && equals != std::string::npos)
            entries.emplace_back(line.substr(0, equals), line.substr(equals + 1));
    }
    return entries;
}

// The section list must match exactly, in names and in order, so an added language has to be
// entered here. Each line must also come out of LineToUtf8 as it went in; a line that the
// conversion would alter fails.
TEST(ShippedLanguageFile, OffersEnglishAndFrenchInUtf8) {
    std::string text = ShippedFileText();
    IniFile ini = IniFile::FromText(text);
    EXPECT_EQ(ini.SectionNames(), (std::vector<std::string>{"English", "Français"}));
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) EXPECT_EQ(LineToUtf8(line), line);
}

// Only English has to be complete; French may leave keys out. The lookup goes through IniFile with
// the key as the table spells it. This test asks only that the key is there, while empty values
// are caught by the test of the entries.
TEST(ShippedLanguageFile, EnglishHasEveryKeyOfTheProgram) {
    IniFile ini = IniFile::FromText(ShippedFileText());
    for (const auto& [key, defaults] : kProgramKeys)
        EXPECT_TRUE(ini.Read("English", key).has_value()) << key;
}

TEST(ShippedLanguageFile, EveryEntryIsAKnownKeyAndKeepsThePlaceholdersOfEachPlace) {
    std::string text = ShippedFileText();
    for (const char* section : {"English", "Français"}) {
        // A new set for each section, since the same key belongs in both languages but only once
        // in each.
        std::set<std::string> seen;
        auto entries = Entries(text, section);
        // Without this check a missing or misspelt section would give no entries, and the loop
        // below would pass without testing anything.
        EXPECT_FALSE(entries.empty()) << section;
        for (const auto& [key, value] : entries) {
            // insert reports false in its second member when the key was there already. Keys are
            // lowered first, so "Scroll" after "scroll" counts as a repeat.
            EXPECT_TRUE(seen.insert(Lower(key)).second) << section << ": " << key << " twice";
            const std::vector<std::string>* defaults = DefaultsOf(key);
            // ASSERT, because the pointer is followed below. The first unknown key therefore ends
            // the whole test, while the EXPECT checks let it run on and list further failures.
            ASSERT_NE(defaults, nullptr) << section << ": unknown key " << key;
            EXPECT_FALSE(value.empty()) << section << ": " << key;
            // One entry serves all the places that look up its key, so its placeholders must agree
            // with every French text listed. For "notfound" both texts give "s": a translation
            // with "%d", or with no placeholder, fails twice.
            for (const std::string& french : *defaults)
                EXPECT_EQ(Placeholders(value), Placeholders(french)) << section << ": " << key;
        }
    }
}

// The number of listed texts decides: "play" has one and may be in the French section, "stop" has
// two and may not. Texts that differ by as little as a trailing blank count as two, as with
// "picture". Such keys are still required in English.
TEST(ShippedLanguageFile, FrenchLeavesOutKeysThatStandForDifferentTextsAtDifferentPlaces) {
    // One French entry for such a key would put one place's text at the others.
    for (const auto& [key, value] : Entries(ShippedFileText(), "Français"))
        EXPECT_EQ(DefaultsOf(key)->size(), 1u) << key;
}

// Ties the table above to the one the main window uses. The check runs one way: each text of the
// window must be listed under its key, but the table may hold further texts and keys, as other
// windows have their own.
TEST(ShippedLanguageFile, EveryKeyOfTheMainWindowIsKnownWithItsFrenchText) {
    for (const LanguageTableRow& row : MainWindowLanguageTable()) {
        // A row without a key has nothing to look up, and a null pointer must not be turned into
        // the std::string that DefaultsOf takes.
        if (row.key == nullptr) continue;
        const std::vector<std::string>* defaults = DefaultsOf(row.key);
        ASSERT_NE(defaults, nullptr) << row.key;
        // The match is exact, accents, ampersands and blanks included. For "font" either "&Fontes"
        // or "&Polices" will do, but a reworded default in the window fails until it is added to
        // the table.
        EXPECT_NE(std::find(defaults->begin(), defaults->end(), row.frenchDefault), defaults->end())
            << row.key << ": " << row.frenchDefault;
    }
}

}  // namespace
}  // namespace trovela
