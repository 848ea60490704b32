/*
 * Builds all of the command line's help from two constant tables, one of commands and one of
 * global options. helpOverview, helpFor and usageLines turn the tables into plain text, with
 * descriptions word-wrapped by wrapped to 79 columns. manualPage and desktopManualPage emit roff,
 * passing table text through roff so hyphens, backslashes and leading dots print literally.
 * bashCompletion emits a bash script whose command words, per-command option words and
 * project-taking commands come from the same table. The tables are only read after static
 * initialisation, so the order of kCommands is the order of commands in the overview, the manual
 * page and the completion word list.
 */
#include "cli/help_text.h"

#include <set>

namespace demovia::cli {

namespace {

// Each entry is name, forms, text, options, examples and takesProject; entries that omit the last
// field keep the default true, so delete, census and the others without a trailing false get a
// project name offered as their first completion word. A form of "" means the command takes no
// arguments, and formLine then prints the bare name. The option spellings' first word (before the
// space) becomes the completion word, so a spelling must start with the option itself.
const std::vector<CommandHelp> kCommands = {
    {"help",
     {"[COMANDO]"},
     "Mostra esta ajuda: sem COMANDO, a lista dos comandos; com ele, suas formas, o que faz e cada opção com um "
     "exemplo. `COMANDO --help` mostra o mesmo.",
     {},
     {"demovia-cli help run", "demovia-cli run --help"},
     false},
    {"new",
     {"NOME --uf UF --desc TEXTO [--sex-ratio R]"},
     "Cria um projeto em Trabalho/. NOME tem de 1 a 8 caracteres de A a Z e 0 a 9.",
     {{"--uf UF", "a UF do projeto, pelo código ou pela sigla (obrigatória)", "demovia-cli new AC --uf 12 --desc \"Acre\""},
      {"--desc TEXTO", "a descrição do projeto (obrigatória)", "demovia-cli new PR --uf PR --desc \"Paraná 2000-2010\""},
      {"--sex-ratio R", "a razão de sexo ao nascer, nascimentos masculinos por 100 femininos; sem ela, a do conf.ini "
                        "(105 sem o arquivo)",
       "demovia-cli new AC --uf AC --desc \"Acre\" --sex-ratio 104"}},
     {},
     false},
    {"list",
     {""},
     "Lista os projetos de Trabalho/ com sua UF e descrição.",
     {},
     {"demovia-cli list"},
     false},
    {"delete",
     {"NOME [--yes]"},
     "Exclui a pasta do projeto com tudo o que ela contém, depois de perguntar [s/N].",
     {{"--yes", "exclui sem perguntar", "demovia-cli delete AC --yes"}},
     {"demovia-cli delete AC"}},
    {"census",
     {"NOME {1|2} ARQUIVO --year AAAA --month M"},
     "Importa o censo 1 ou 2 e guarda sua data. O tipo de ARQUIVO é reconhecido pelo conteúdo: a população da DATASUS "
     "por município, sexo e idade (POPSBR00.zip, POPSBR10.zip ou o .dbf de dentro), um download do SIDRA por "
     "município, sexo e idade simples (CSV ou XLSX) ou o leiaute fixo UF;MUN;HOM_0..HOM_81;MUL_0..MUL_81. Só as "
     "linhas da UF do projeto são lidas; ao final mostra o que leu.",
     {{"--year AAAA", "o ano do censo (obrigatório; na DATASUS, o ano lido do arquivo)",
       "demovia-cli census AC 1 POPSBR00.zip --year 2000 --month 7"},
      {"--month M", "o mês do censo, de 1 (janeiro) a 12 (obrigatório)",
       "demovia-cli census AC 2 censo2.txt --year 2010 --month 8"}},
     {}},
    {"import",
     {"NOME {pop_proj|tx_fec|rel_nas} ARQUIVO [--from-infant-mortality]", "ARQUIVO_TEXTO TABELA MODELO [--skip LINHAS]"},
     "Importa para o projeto a projeção da UF (pop_proj), as taxas de fecundidade (tx_fec) ou as razões de "
     "sobrevivência ao nascer (rel_nas, que também dão relnas_m.dbf), reconhecendo pelo conteúdo as planilhas do IBGE "
     "ou os leiautes fixos; mostra o que leu. A segunda forma importa um arquivo texto para qualquer tabela, criada a "
     "partir da tabela MODELO.",
     {{"--from-infant-mortality", "rel_nas calculado da mortalidade infantil por sexo da planilha de indicadores do IBGE",
       "demovia-cli import PR rel_nas projecoes_2018_indicadores.xls --from-infant-mortality"},
      {"--skip LINHAS", "na segunda forma, as linhas de cabeçalho a saltar (0 por omissão)",
       "demovia-cli import dados.txt /tmp/uf.dbf DBVazio/uf.dbf --skip 1"}},
     {"demovia-cli import PR pop_proj projecoes_2018_populacao_idade_simples_2010_2060_20201209.xls"}},
    {"group",
     {"NOME"},
     "Agrupa os dois censos nas 17 faixas etárias (Tot_UF.dbf, Tot_UFM.dbf, TCensos1.dbf).",
     {},
     {"demovia-cli group AC"}},
    {"run",
     {"NOME [--steps N] [--method karup-king|sprague] [--k-damping A] [--yes] [--model MODELO]"},
     "Executa os primeiros N passos da projeção com as datas dos censos do projeto, até o último ano que a projeção "
     "da UF, a fecundidade e a sobrevivência ao nascer cobrem.",
     {{"--steps N", "os passos a executar, de 1 a 7 (7 por omissão)", "demovia-cli run AC --steps 3"},
      {"--method M", "a interpolação: karup-king (por omissão) ou sprague", "demovia-cli run AC --method sprague"},
      {"--k-damping A", "expoente de 0 a 1 (decimal regional, 1 por omissão): cada fator K vira K^A",
       "demovia-cli run AC --k-damping 0,5"},
      {"--yes", "responde Sim quando alguns municípios não podem ser projetados", "demovia-cli run AC --yes"},
      {"--model MODELO", "aplica esse modelo de modificadores de K ao final do passo 2",
       "demovia-cli run AC --model M1"}},
     {}},
    {"years",
     {"NOME"},
     "A lista de anos do projeto, um por linha: os anos da última execução com tabelas e nascimentos gravados.",
     {},
     {"demovia-cli years AC"}},
    {"export",
     {"NOME TABELA ARQUIVO_SAIDA [--publicacao]", "INSTRUCAO ARQUIVO_SAIDA"},
     "Grava uma tabela do projeto (ou o resultado de uma instrução SQL) como texto separado por ponto e vírgula, ou "
     "como planilha quando o nome termina em .xlsx. Recusa um arquivo de saída que seja tabela de um projeto ou das "
     "pastas da aplicação.",
     {{"--publicacao", "a tabela para publicação: títulos, nomes dos municípios, faixas 0–4 … 80+, decimais fixos e o "
                       "total da UF",
       "demovia-cli export AC 2040.dbf /tmp/2040.xlsx --publicacao"}},
     {"demovia-cli export AC 2040.dbf /tmp/2040.csv", "demovia-cli export AC fator_k.dbf /tmp/fator_k.xlsx"}},
    {"sql",
     {"NOME INSTRUCAO", "INSTRUCAO"},
     "Executa uma instrução SQL; {project folder} e {application folder} no texto são substituídos pelas pastas. Uma "
     "consulta escreve suas linhas na saída padrão.",
     {},
     {"demovia-cli sql AC 'select mun, sum(hom_int) as h from \"{project folder}2011.dbf\" group by mun'"}},
    {"sample",
     {"PASTA [--uf UF] [--municipalities N] [--years A] [--seed S]"},
     "Grava os arquivos de entrada de uma UF sintética e amostra.ini com as datas dos censos e a razão de sexo.",
     {{"--uf UF", "o código da UF (12 por omissão)", "demovia-cli sample /tmp/mg --uf 31"},
      {"--municipalities N", "quantos municípios (todos os da UF por omissão)",
       "demovia-cli sample /tmp/mg --uf 31 --municipalities 100"},
      {"--years A", "os anos da projeção da UF", "demovia-cli sample /tmp/ac --years 30"},
      {"--seed S", "a semente da sequência pseudoaleatória: a mesma semente dá os mesmos arquivos",
       "demovia-cli sample /tmp/ac --seed 7"}},
     {},
     false},
    {"adapt",
     {"NOME ARQUIVO ANO [--no-prorate]"},
     "Importa totais municipais projetados em outro lugar (UF;ano;mun;pop, a população da DATASUS ou uma tabela do "
     "SIDRA com um valor por município) e lhes dá a estrutura por idade e sexo do ano projetado, em {ANO}_ext.dbf.",
     {{"--no-prorate", "não ajusta os totais ao total da UF", "demovia-cli adapt AC externo.txt 2020 --no-prorate"}},
     {"demovia-cli adapt AC externo.txt 2020"}},
    {"show",
     {"NOME ANO {idades|faixas|municipios} [--mun CODIGO] [--bruto]"},
     "As três vistas de um ano projetado (idades simples, faixas etárias, totais por município) como texto separado "
     "por ponto e vírgula, como se leem: títulos, nomes, decimais fixos e, sem --mun, o total da UF.",
     {{"--mun CODIGO", "só esse município: o código de 4 dígitos ou o código IBGE de 6 ou 7 dígitos",
       "demovia-cli show EXEMPLO 2011 faixas --mun 13"},
      {"--bruto", "os campos gravados, com decimais regionais simples", "demovia-cli show EXEMPLO 2011 idades --bruto"}},
     {"demovia-cli show EXEMPLO 2011 municipios"}},
    {"report",
     {"NOME RELATORIO ARQUIVO.pdf [--year ANO] [--mun CODIGO]", "NOME qr_avaliacao ARQUIVO.pdf --file ARQUIVO --year ANO [--method METODO]"},
     "Imprime em PDF um dos relatórios: qr_cr_ufp, qr_cr_uf, qr_cr_ufmun, qr_fator_k, qr_interpolacao, qr_tef_proj, "
     "qr_tefm, qr_tef_amen, qr_rcm, qr_nasc_sexo, qr_psfinais, qr_psfin_fx, qr_psfin_tot; qr_avaliacao compara os "
     "métodos com a população observada de ARQUIVO, como evaluate.",
     {{"--year ANO", "o ano dos relatórios de população (o primeiro projetado por omissão), ou o ano observado de "
                     "qr_avaliacao",
       "demovia-cli report EXEMPLO qr_psfinais /tmp/2020.pdf --year 2020"},
      {"--mun CODIGO", "só esse município (4 dígitos, ou o código IBGE de 6 ou 7)",
       "demovia-cli report EXEMPLO qr_psfinais /tmp/rb.pdf --mun 1200401"},
      {"--file ARQUIVO", "a população observada de qr_avaliacao",
       "demovia-cli report EXEMPLO qr_avaliacao /tmp/av.pdf --file POPSBR22.zip --year 2022"},
      {"--method METODO", "o método detalhado em qr_avaliacao (o recomendado por omissão)",
       "demovia-cli report EXEMPLO qr_avaliacao /tmp/av.pdf --file POPSBR22.zip --year 2022 --method aibi"}},
     {"demovia-cli report EXEMPLO qr_tef_amen /tmp/tef.pdf"}},
    {"chart",
     {"NOME {piramide|total|erro} ARQUIVO.{png|svg|pdf} [--year ANO] [--mun CODIGO] [--compare ANO2|censo2] [--faixas] "
      "[--percent] [--file ARQUIVO --method METODO]"},
     "Desenha a pirâmide etária de um município (ou da UF), a população total nos anos projetados com os dois censos "
     "marcados, ou o erro % de cada município de um método diante da população observada.",
     {{"--year ANO", "o ano da pirâmide, ou o ano observado do erro", "demovia-cli chart EXEMPLO piramide /tmp/p.png --year 2030"},
      {"--mun CODIGO", "o município, 4 dígitos ou o código IBGE de 6 ou 7 (sem ela, a UF)", "demovia-cli chart EXEMPLO piramide /tmp/p.png --mun 39 --year 2011"},
      {"--compare ANO2|censo2", "outro ano, ou o censo 2, como contorno",
       "demovia-cli chart EXEMPLO piramide /tmp/p.png --year 2011 --compare 2040"},
      {"--faixas", "por faixa etária em vez de idade simples", "demovia-cli chart EXEMPLO piramide /tmp/p.svg --faixas"},
      {"--percent", "em % da população em vez de pessoas", "demovia-cli chart EXEMPLO piramide /tmp/p.svg --percent"},
      {"--file ARQUIVO", "a população observada do gráfico de erro",
       "demovia-cli chart EXEMPLO erro /tmp/e.svg --file pop2022.zip --year 2022"},
      {"--method METODO", "o método do gráfico de erro (o recomendado por omissão)",
       "demovia-cli chart EXEMPLO erro /tmp/e.svg --file pop2022.zip --year 2022 --method sistema"}},
     {"demovia-cli chart EXEMPLO total /tmp/total.png"}},
    {"kmod",
     {"NOME list [MODELO]", "NOME add MODELO MUN SEXO FAIXA OPERACAO VALOR",
      "NOME change MODELO LINHA MUN SEXO FAIXA OPERACAO VALOR", "NOME remove MODELO [LINHA]"},
     "Os modelos de modificadores de K: lista os modelos ou as linhas numeradas de um, inclui (criando o modelo), "
     "troca ou remove uma linha, ou remove o modelo inteiro. SEXO é AMBOS, HOMEM ou MULHER; FAIXA é TODAS ou de 1 a "
     "17; OPERACAO é POTENCIA ou RAIZ; VALOR é um algarismo.",
     {},
     {"demovia-cli kmod EXEMPLO list M1", "demovia-cli kmod EXEMPLO add M1 13 HOMEM 3 RAIZ 2",
      "demovia-cli kmod EXEMPLO change M1 1 13 MULHER 3 POTENCIA 2", "demovia-cli kmod EXEMPLO remove M1 1"}},
    {"indicators",
     {"NOME [--year A] [--mun CODIGO|UF] [--bruto] [--publicacao] [ARQUIVO]"},
     "Os indicadores demográficos de cada município e da UF no censo 2 e em cada ano projetado: homens, mulheres, "
     "total, crescimento anual, razão de sexo, idades média e mediana, grupos etários, razões de dependência e índice "
     "de envelhecimento.",
     {{"--year A", "só esse ano", "demovia-cli indicators AC --year 2030"},
      {"--mun CODIGO|UF", "só esse município (4 dígitos, ou o código IBGE de 6 ou 7), ou UF para o total da UF", "demovia-cli indicators AC --mun 0040 /tmp/ind.xlsx"},
      {"--bruto", "na saída padrão, as colunas gravadas em vez da forma de leitura", "demovia-cli indicators AC --bruto"},
      {"--publicacao", "no ARQUIVO, a tabela para publicação em vez das colunas gravadas",
       "demovia-cli indicators AC /tmp/ind.xlsx --publicacao"}},
     {}},
    {"checks",
     {"NOME [ARQUIVO] [--flagged]"},
     "As verificações de plausibilidade da última execução, uma linha por município, com a gravidade (aviso ou erro) "
     "e o pior caso; os limites vêm da seção [verificacoes] do conf.ini.",
     {{"--flagged", "só os municípios sinalizados", "demovia-cli checks AC --flagged"}},
     {"demovia-cli checks AC", "demovia-cli checks AC /tmp/verif.xlsx"}},
    {"evaluate",
     {"NOME ARQUIVO --year AAAA [--k-damping A] [ARQUIVO_SAIDA]"},
     "Compara os métodos de projeção (sistema, k-amortecido, aibi, participacao-constante, hamilton-perry, media) com "
     "a população observada num ano posterior, numa cópia de trabalho das entradas do projeto: o projeto não muda.",
     {{"--year AAAA", "o ano da população observada (obrigatório)",
       "demovia-cli evaluate SP POPSBR22.zip --year 2022 /tmp/avaliacao.xlsx"},
      {"--k-damping A", "o expoente do método k-amortecido (0,5 por omissão)",
       "demovia-cli evaluate SP POPSBR22.zip --year 2022 --k-damping 0,7"}},
     {}},
    {"map",
     {"NOME VARIAVEL ARQUIVO.{png|svg|pdf} [--year ANO] [--from ANO1] [--classes quantis|iguais|N1,N2,...] "
      "[--boundaries MALHA] [--file ARQUIVO --method METODO]"},
     "Desenha o mapa dos municípios de uma variável: uma coluna dos indicadores (por exemplo ind_envelhec), "
     "crescimento (o crescimento anual de ANO1 a ANO) ou erro (o erro % de um método diante da população observada "
     "de ARQUIVO, como evaluate). A legenda dá os limites e a contagem de cada classe.",
     {{"--year ANO", "o ano projetado (o primeiro por omissão), ou o ano observado do erro",
       "demovia-cli map AC ind_envelhec /tmp/env.png --year 2030"},
      {"--from ANO1", "o ano de partida do crescimento (o ano do censo 2 serve)",
       "demovia-cli map AC crescimento /tmp/c.png --from 2010 --year 2024"},
      {"--classes C", "quantis (por omissão, cinco), iguais, ou os limites digitados (com vírgula decimal, separe-os "
                      "com ;)",
       "demovia-cli map AC ind_envelhec /tmp/env.svg --classes iguais"},
      {"--boundaries MALHA", "a malha municipal do IBGE em shapefile ou GeoJSON em vez da do programa",
       "demovia-cli map AC ind_envelhec /tmp/env.pdf --boundaries AC_Municipios_2022.shp"},
      {"--file ARQUIVO", "a população observada do mapa de erro",
       "demovia-cli map AC erro /tmp/erro.png --file POPSBR22.zip --year 2022"},
      {"--method METODO", "o método do mapa de erro (o recomendado por omissão)",
       "demovia-cli map AC erro /tmp/erro.png --file POPSBR22.zip --year 2022 --method aibi"}},
     {}},
    {"export-geo",
     {"NOME ARQUIVO.geojson [--year ANO] [--boundaries MALHA]"},
     "Grava o limite de cada município com seus indicadores do ANO e seu código IBGE de 7 dígitos, como camada "
     "GeoJSON para o QGIS e outros programas de SIG.",
     {{"--year ANO", "o ano dos indicadores (o primeiro projetado por omissão)",
       "demovia-cli export-geo AC /tmp/ac.geojson --year 2030"},
      {"--boundaries MALHA", "a malha municipal do IBGE em shapefile ou GeoJSON em vez da do programa",
       "demovia-cli export-geo AC /tmp/ac.geojson --boundaries AC_Municipios_2022.shp"}},
     {}},
    {"demo",
     {""},
     "Todo o caminho na amostra real do Acre (a pasta Amostra/ da aplicação) no projeto EXEMPLO: censos, projeção da "
     "UF, fecundidade, sobrevivência ao nascer, agrupamento e os sete passos.",
     {},
     {"demovia-cli demo"},
     false},
    {"check-reference",
     {""},
     "Confere as tabelas de referência da pasta DBPadrao/.",
     {},
     {"demovia-cli check-reference"},
     false},
};

// Listed in helpOverview and in the manual page's OPÇÕES section; the completion script spells its
// own fixed list of global words instead of reading this table, so a new global option has to be
// added there as well.
const std::vector<OptionHelp> kGlobalOptions = {
    {"--app-dir PASTA", "a pasta da aplicação (tabelas de referência, modelos, projetos em Trabalho/, conf.ini)",
     "demovia-cli --app-dir /tmp/demovia list"},
    {"--decimal-separator C", "o separador decimal dos arquivos texto, , ou . (por omissão o da região; sem região, "
                              "C ou POSIX, a vírgula)",
     "demovia-cli --decimal-separator , export AC 2040.dbf /tmp/2040.csv"},
    {"--version", "mostra a versão", "demovia-cli --version"},
    {"--help", "mostra a lista dos comandos (o mesmo que help)", "demovia-cli --help"},
};

// The pages are UTF-8: told to man's preprocessor on the first line.
constexpr const char* kCoding = "'\\\" -*- coding: UTF-8 -*-\n";

// Left-aligned, no hyphenation: commands and paths are copied as printed.
constexpr const char* kPlain = ".nh\n.ad l\n";

// Printed first by helpOverview, before the global options.
constexpr const char* kUsage = "uso: demovia-cli [--app-dir PASTA] [--decimal-separator C] COMANDO ...\n";

// Greedy wrap: words are split on single spaces and packed onto lines of at most width columns,
// counting the indent, and each emitted line gets the indent as leading spaces and a trailing
// newline. A word longer than the room left starts a new line but is never broken, so it can
// overrun width. Empty text yields an empty string: the single empty word leaves line empty and
// nothing is emitted.
std::string wrapped(const std::string& text, std::size_t indent, std::size_t width = 79)
{
    std::string out, line;
    std::size_t start = 0;
    const std::string pad(indent, ' ');
    // The test is <= so the text after the last space is still taken as a word; when end reaches
    // text.size(), start becomes size + 1 and the loop stops.
    while (start <= text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos)
            end = text.size();
        // Two spaces in a row give an empty word, which is appended with its separator, so runs of
        // spaces survive inside a line.
        const std::string word = text.substr(start, end - start);
        // Width in characters, not bytes: the accented letters are two bytes.
        auto chars = [](const std::string& s) {
            std::size_t n = 0;
            for (unsigned char c : s)
                n += (c & 0xC0) != 0x80;
            return n;
        };
        // The first word on a line never flushes, since line is empty. Example with indent 6, a
        // 70-character line and a 5-character word: 6 + 70 + 1 + 5 = 82 > 79, so the line is
        // emitted and the word starts the next one.
        if (!line.empty() && indent + chars(line) + 1 + chars(word) > width) {
            out += pad + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        start = end + 1;
    }
    // Emits the last partial line, which the loop leaves unflushed.
    if (!line.empty())
        out += pad + line + "\n";
    return out;
}

// Formats options as a two-space spelling line, then the text wrapped at six spaces, then the
// example unwrapped after "ex.:"; helpOverview and helpFor both use it.
std::string optionLines(const std::vector<OptionHelp>& options)
{
    std::string out;
    for (const auto& o : options) {
        out += "  " + std::string(o.spelling) + "\n";
        out += wrapped(o.text, 6);
        out += "      ex.: " + std::string(o.example) + "\n";
    }
    return out;
}

// roff: a backslash and a minus are escaped; a line must not start with a dot
// or an apostrophe.
std::string roff(const std::string& s)
{
    // Every backslash becomes \e and every hyphen \-, so options such as --year print as plain
    // ASCII minus signs that can be copied from the page.
    std::string out;
    for (char c : s) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    // Only the first character of the whole string is guarded, with the zero-width \&. That holds
    // because every table string is a single line, so table text must stay free of newlines for
    // this check to cover each output line.
    if (!out.empty() && (out[0] == '.' || out[0] == '\''))
        out = "\\&" + out;
    return out;
}

// Joins the command name and one form with a space, or yields the bare name when the form is
// empty, as for list and demo.
std::string formLine(const CommandHelp& c, const char* form)
{
    return std::string(c.name) + (*form ? " " : "") + form;
}

} // namespace

// Both accessors return references to the static tables, valid for the whole run.
const std::vector<CommandHelp>& commandHelp() { return kCommands; }
const std::vector<OptionHelp>& globalOptionHelp() { return kGlobalOptions; }

// Linear, exact and case-sensitive match on the command name; an unknown name, including one that
// only differs in case, gives nullptr.
const CommandHelp* findCommandHelp(std::string_view name)
{
    for (const auto& c : kCommands)
        if (name == c.name)
            return &c;
    return nullptr;
}

// The overview shows only the first sentence of each command's text, up to the first ". ". For
// new, "Cria um projeto em Trabalho/. NOME tem…" becomes "Cria um projeto em Trabalho/." A text
// with no ". ", such as that of list, is shown whole.
std::string helpOverview()
{
    std::string out = kUsage;
    out += "\nDemovia projeta a população de cada município de uma UF por idade simples e sexo,\n"
           "ano a ano, dentro da projeção da UF.\n\nOpções antes do comando:\n";
    out += optionLines(kGlobalOptions);
    out += "\nComandos:\n";
    for (const auto& c : kCommands) {
        std::string first = c.text;
        const std::size_t dot = first.find(". ");
        if (dot != std::string::npos)
            first = first.substr(0, dot + 1);
        out += "  " + std::string(c.name) + "\n" + wrapped(first, 6);
    }
    // The manual page's SAÍDA section gives the same three exit codes in its own wording, so a
    // change to the codes means editing both texts.
    out += "\nA ajuda de um comando: demovia-cli help COMANDO (ou demovia-cli COMANDO --help).\n"
           "Saída 0 quando o comando fez seu trabalho; 1 quando falhou ou foi recusado, com a mensagem (um\n"
           "município ou ano que não existe também); 2 para uso errado (opção desconhecida, valor inválido).\n";
    return out;
}

// One "uso:" line per form, unwrapped, so commands with two forms (import, export, sql, report)
// print two lines.
std::string usageLines(const CommandHelp& c)
{
    std::string out;
    for (const char* f : c.forms)
        out += "uso: demovia-cli " + formLine(c, f) + "\n";
    return out;
}

std::string helpFor(const CommandHelp& c)
{
    // The description is wrapped at indent 2, and the option lines use indents 2 and 6, so options
    // sit under the text; the Opções and Exemplos headings appear only when the command has
    // entries for them.
    std::string out = usageLines(c) + "\n" + wrapped(c.text, 2);
    if (!c.options.empty())
        out += "\nOpções:\n" + optionLines(c.options);
    if (!c.examples.empty()) {
        out += "\nExemplos:\n";
        // Examples are printed unwrapped so each stays one copyable command line.
        for (const char* e : c.examples)
            out += "  " + std::string(e) + "\n";
    }
    return out;
}

std::string manualPage(const std::string& version)
{
    // The coding line must come first for man's preprocessor to read it. The .TH fields are the
    // title, section 1, an empty date, the source with the given version, and the manual's name.
    // Literal roff in this function is escaped by hand (\\- in DEMOVIA\\-CLI) and is never passed
    // through roff, which would escape the backslashes a second time.
    std::string out = std::string(kCoding) + ".TH DEMOVIA\\-CLI 1 \"\" \"Demovia " + version + "\" \"Comandos do usuário\"\n" + kPlain;
    out += ".SH NOME\ndemovia\\-cli \\- projeta a população dos municípios de uma UF por idade e sexo\n";
    // The synopsis mixes bold (\fB) option names with italic (\fI) placeholders and returns to
    // roman with \fR after each.
    out += ".SH SINOPSE\n.B demovia\\-cli\n[\\fB\\-\\-app\\-dir\\fR \\fIPASTA\\fR] "
           "[\\fB\\-\\-decimal\\-separator\\fR \\fIC\\fR] \\fICOMANDO\\fR ...\n";
    // Only plain prose goes through roff here; the .SH and .PP requests are added outside it so
    // their leading dots stay requests.
    out += ".SH DESCRIÇÃO\n" + roff("Demovia projeta a população de cada município de uma UF por idade simples "
                                    "(0 a 80 e mais) e sexo, ano a ano, dentro da projeção da UF. demovia-cli faz "
                                    "pela linha de comando o que o programa demovia faz nas janelas.") +
           "\n.PP\n" +
           roff("Instalado, cada usuário trabalha na sua pasta ~/.local/share/demovia/ (ou $XDG_DATA_HOME/demovia/): "
                "os projetos em Trabalho/, conf.ini e as tabelas de referência que pode editar; o que foi instalado "
                "em /usr/share/demovia/ só é lido.") +
           "\n";
    out += ".SH OPÇÕES\n";
    for (const auto& o : kGlobalOptions)
        out += ".TP\n.B " + roff(o.spelling) + "\n" + roff(o.text) + "\n.br\nex.: " + roff(o.example) + "\n";
    out += ".SH COMANDOS\n";
    for (const auto& c : kCommands) {
        // Each command is a subsection; each form is one bold synopsis line, with .br so two forms
        // do not run together in filled text.
        out += ".SS " + roff(c.name) + "\n";
        for (const char* f : c.forms)
            out += ".B demovia\\-cli " + roff(formLine(c, f)) + "\n.br\n";
        // The full description, not the overview's first sentence.
        out += ".PP\n" + roff(c.text) + "\n";
        for (const auto& o : c.options)
            out += ".TP\n.B " + roff(o.spelling) + "\n" + roff(o.text) + "\n.br\nex.: " + roff(o.example) + "\n";
        if (!c.examples.empty()) {
            out += ".PP\nExemplos:\n";
            // .br before each example keeps one command per output line despite filling.
            for (const char* e : c.examples)
                out += ".br\n" + roff(e) + "\n";
        }
    }
    // The exit codes, told in different words from helpOverview's closing text; both must change
    // together.
    out += ".SH SAÍDA\n" + roff("0 quando o comando fez seu trabalho; 1 quando falhou ou foi recusado, com uma "
                                 "mensagem (um projeto, arquivo, município ou ano que não existe); 2 para uso errado "
                                 "(comando ou opção desconhecidos, argumento que falta, valor de forma errada, como "
                                 "--year dois ou um dígito verificador do código IBGE que não confere). As mensagens "
                                 "vão para a saída de erro e dizem o comando a digitar.") +
           "\n";
    // .I sets each path in italics as the tag of a .TP paragraph describing what the folder holds.
    out += ".SH ARQUIVOS\n.TP\n.I ~/.local/share/demovia/\n" +
           roff("a pasta de trabalho do usuário: Trabalho/, conf.ini, DBPadrao/") + "\n.TP\n.I /usr/share/demovia/\n" +
           roff("as tabelas de referência, os modelos (DBVazio/), os manuais (Ajuda/) e a amostra do Acre (Amostra/)") +
           "\n";
    // .BR alternates bold and roman, giving "demovia(1)" with the name in bold.
    out += ".SH VEJA TAMBÉM\n.BR demovia (1)\n";
    return out;
}

std::string desktopManualPage(const std::string& version)
{
    // Uses the same preamble as manualPage, with DEMOVIA as the title, and has no command or
    // option sections.
    std::string out = std::string(kCoding) + ".TH DEMOVIA 1 \"\" \"Demovia " + version + "\" \"Comandos do usuário\"\n" + kPlain;
    out += ".SH NOME\ndemovia \\- projeta a população dos municípios de uma UF por idade e sexo (janelas)\n";
    out += ".SH SINOPSE\n.B demovia\n";
    out += ".SH DESCRIÇÃO\n" +
           roff("O programa de janelas do Demovia: projetos, censos, projeção da UF, pré-processamento, execução, "
                "resultados, relatórios, gráficos e avaliação. Os manuais estão no menu Ajuda.") +
           "\n.PP\n" +
           roff("Instalado, cada usuário trabalha na sua pasta ~/.local/share/demovia/ (ou $XDG_DATA_HOME/demovia/), "
                "criada na primeira vez a partir de /usr/share/demovia/.") +
           "\n";
    // Cross-reference back to the command-line page; the hyphen is hand-escaped because this
    // string does not go through roff.
    out += ".SH VEJA TAMBÉM\n.BR demovia\\-cli (1)\n";
    return out;
}

// Collects three pieces from kCommands and splices them into a fixed script: a space-separated
// list of command names for compgen, one case arm per command with options, and a |-joined case
// pattern of the commands whose first argument is a project.
std::string bashCompletion()
{
    std::string commands, cases, projectCommands;
    for (const auto& c : kCommands) {
        commands += (commands.empty() ? "" : " ") + std::string(c.name);
        // A std::set both removes duplicate option words and sorts them, so each arm lists its
        // options alphabetically.
        std::set<std::string> opts;
        for (const auto& o : c.options) {
            std::string s = o.spelling;
            // Keeps the word before the first space: "--steps N" gives "--steps"; with no space,
            // find returns npos and substr keeps the whole spelling, as for "--yes".
            opts.insert(s.substr(0, s.find(' ')));
        }
        // A command without options gets no case arm, so the script leaves opts empty and only
        // --help is offered after a dash.
        if (!opts.empty()) {
            cases += "        " + std::string(c.name) + ") opts=\"";
            bool first = true;
            for (const auto& o : opts) {
                cases += (first ? "" : " ") + o;
                first = false;
            }
            cases += "\" ;;\n";
        }
        // These names become a single case pattern such as "delete|census|…", so the names must
        // not contain | or shell glob characters.
        if (c.takesProject)
            projectCommands += (projectCommands.empty() ? "" : "|") + std::string(c.name);
    }
    // The script walks the words before the cursor. It remembers --app-dir and its value so the
    // later `list` call reads the same folder, skips the value of --decimal-separator, takes the
    // first other word as the command, and counts later words in pos. With no command yet it
    // offers the command names and global options. After help it offers command names, after a
    // dash that command's options, and as the first argument of a project command the project
    // names. The sed keeps lines starting with 1 to 8 of A–Z or 0–9 followed by a tab, matching
    // new's name rule, so it relies on `list` printing each name and then a tab. Otherwise it
    // completes file names.
    std::string out = "# bash completion for demovia-cli: commands, their options and project names\n"
                      "_demovia_cli()\n{\n"
                      "    local cur=${COMP_WORDS[COMP_CWORD]} i cmd= pos=0 appdir=()\n"
                      "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
                      "        case ${COMP_WORDS[i]} in\n"
                      "            --app-dir) appdir=(--app-dir \"${COMP_WORDS[i+1]}\"); ((i++)); continue ;;\n"
                      "            --decimal-separator) ((i++)); continue ;;\n"
                      "        esac\n"
                      "        if [[ -z $cmd ]]; then cmd=${COMP_WORDS[i]}; else ((pos++)); fi\n"
                      "    done\n"
                      "    if [[ -z $cmd ]]; then\n"
                      "        COMPREPLY=($(compgen -W \"" + commands +
                      " --app-dir --decimal-separator --version --help\" -- \"$cur\"))\n"
                      "        return\n"
                      "    fi\n"
                      "    if [[ $cmd == help && $pos -eq 0 ]]; then\n"
                      "        COMPREPLY=($(compgen -W \"" + commands + "\" -- \"$cur\"))\n"
                      "        return\n"
                      "    fi\n"
                      "    if [[ $cur == -* ]]; then\n"
                      "        local opts=\n"
                      "        case $cmd in\n" + cases +
                      "        esac\n"
                      "        COMPREPLY=($(compgen -W \"$opts --help\" -- \"$cur\"))\n"
                      "        return\n"
                      "    fi\n"
                      "    case $cmd in\n"
                      "        " + projectCommands + ")\n"
                      "            if [[ $pos -eq 0 ]]; then\n"
                      "                local projects\n"
                      "                projects=$(demovia-cli \"${appdir[@]}\" list 2>/dev/null | "
                      "sed -n 's/^\\([A-Z0-9]\\{1,8\\}\\)\\t.*/\\1/p')\n"
                      "                COMPREPLY=($(compgen -W \"$projects\" -- \"$cur\"))\n"
                      "                return\n"
                      "            fi ;;\n"
                      "    esac\n"
                      "    COMPREPLY=($(compgen -f -- \"$cur\"))\n"
                      "}\n"
                      "complete -o filenames -F _demovia_cli demovia-cli\n";
    // The returned text is a whole script ending with the complete registration, ready to be
    // sourced by bash.
    return out;
}

} // namespace demovia::cli
