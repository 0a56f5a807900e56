-- Workshop tables the terminal relies on. The office side owns the real
-- database; this file stands in for it in the demo, the tests and the
-- benchmarks. Only the keys an office database plausibly carries are here.
SET NAMES utf8mb4;

CREATE TABLE cadempresa (
  codempresa INT NOT NULL PRIMARY KEY,
  Apelido VARCHAR(60) NULL,
  fantasia VARCHAR(100) NOT NULL DEFAULT ''
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE cadcliente (
  codcli BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  cliente VARCHAR(150) NULL,
  obs TEXT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE cadmoeda (
  codmoeda INT NOT NULL PRIMARY KEY,
  moeda VARCHAR(50) NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE cadespecialidade (
  codespecialidade INT NOT NULL PRIMARY KEY,
  especialidade VARCHAR(60) NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE cadbox (
  codbox INT NOT NULL PRIMARY KEY,
  descricao VARCHAR(60) NULL,
  codespecialidade INT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE cadfunc (
  codfunc BIGINT NOT NULL PRIMARY KEY,
  nome VARCHAR(50) NULL,
  CodBox INT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE cadperfil (
  codperfil INT NOT NULL PRIMARY KEY,
  nomeperfil VARCHAR(40) NULL,
  mensagensfinanc CHAR(1) NULL,
  AlteraCompra CHAR(1) NULL,
  AlteraJuros CHAR(1) NULL,
  EstornaPedido CHAR(1) NULL,
  AlteraContrato CHAR(1) NULL,
  liberaseparacao CHAR(1) NULL,
  CancelaAbastecimento CHAR(1) NULL,
  CancelaSangria CHAR(1) NULL,
  RecebeTitPeloCaixa CHAR(1) NULL,
  AlteraPedidoPosFaturamento CHAR(1) NULL,
  ImpCaixa CHAR(1) NULL,
  LiberaPreco CHAR(1) NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE cadusuario (
  codusur INT NOT NULL PRIMARY KEY,
  login VARCHAR(30) NOT NULL,
  senha VARCHAR(30) NULL,
  perfil INT NULL,
  codcaixa INT NULL,
  codfunc BIGINT NULL,
  status CHAR(1) NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE cadprod (
  codprod INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  descricao VARCHAR(100) NULL,
  referencia VARCHAR(20) NULL,
  codfabricante VARCHAR(25) NULL,
  ean13 VARCHAR(20) NULL,
  und VARCHAR(5) NULL,
  revenda CHAR(1) NULL,
  excluido CHAR(1) NULL DEFAULT 'N',
  qtestoque DOUBLE NULL,
  punit DOUBLE NULL,
  dtultvenda DATE NULL,
  pcusto DOUBLE NULL,
  vlmenorpreco DOUBLE NULL,
  percomis DOUBLE NULL,
  TipoFracionamento CHAR(1) NULL,
  PerComissExt DOUBLE NULL,
  prconcorrente DOUBLE NULL,
  iss DOUBLE NULL,
  percipi DOUBLE NULL,
  perinss DOUBLE NULL,
  percsll DOUBLE NULL,
  perirpj DOUBLE NULL,
  percofins DOUBLE NULL,
  percdebpiscofins DOUBLE NULL,
  percustoop DOUBLE NULL,
  vlcustooperacional DOUBLE NULL,
  percdebicms DOUBLE NULL,
  vldebicms DOUBLE NULL,
  vlcomissao DOUBLE NULL,
  codfunc BIGINT NULL,
  vlfixComissao DOUBLE NULL,
  codsecao INT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE pedido (
  numped BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  codcli BIGINT NULL,
  tipoos CHAR(1) NULL,
  tipopedido CHAR(1) NULL,
  status CHAR(1) NULL,
  osgarantia CHAR(1) NULL,
  codGarantia INT NULL,
  dtpedido DATE NULL,
  HrPedido TIME NULL,
  dtprevisao DATE NULL,
  HrPrevEntrega TIME NULL,
  dtfatura DATE NULL,
  placa VARCHAR(20) NULL,
  marca VARCHAR(30) NULL,
  modelo VARCHAR(30) NULL,
  ano INT NULL,
  cor VARCHAR(20) NULL,
  numchassi VARCHAR(17) NULL,
  kilometragem INT NULL,
  codfunc BIGINT NULL,
  codfuncTecnico BIGINT NULL,
  codfuncOrcamento BIGINT NULL,
  codmoeda INT NULL,
  vlliquido DOUBLE NULL,
  vltotal DOUBLE NULL,
  Estatistica CHAR(1) NULL,
  obsinterna TEXT NULL,
  funcfechaos VARCHAR(100) NULL,
  funcreabreos VARCHAR(100) NULL,
  dtconclusaoos DATE NULL,
  usuarioaguardaretirada VARCHAR(100) NULL,
  codusuarioaguadaretirarada INT NULL,
  codfuncfechaos INT NULL,
  chamarcliente TINYINT(1) NULL DEFAULT 0,
  KEY idx_pedido_codcli (codcli)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE problemaitens (
  codproblema BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  numped BIGINT NULL,
  descricao TEXT NULL,
  ObsMecanico TEXT NULL,
  UsurObs VARCHAR(30) NULL,
  CodUsurObs INT NULL,
  status CHAR(1) NULL,
  dtinicio DATE NULL,
  hrinicio TIME NULL,
  codusur INT NULL,
  usuario VARCHAR(30) NULL,
  codbox INT NULL,
  dtfim DATE NULL,
  hrfim TIME NULL,
  codusurFim INT NULL,
  usuarioFim VARCHAR(30) NULL,
  KEY idx_problemaitens_numped (numped)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE pedidoitens (
  coditem BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  numped BIGINT NULL,
  codprod INT NULL,
  codcli BIGINT NULL,
  codproblema BIGINT NULL,
  qt DOUBLE NULL,
  punit DOUBLE NULL,
  ptabela DOUBLE NULL,
  vldesc DOUBLE NULL,
  vlliq DOUBLE NULL,
  codfunc BIGINT NULL,
  codbox INT NULL,
  impresso CHAR(1) NULL DEFAULT 'N',
  CodImpressora INT NULL,
  vlcomissao DOUBLE NULL,
  dtpagcomissao DATE NULL,
  dtpedido DATE NULL,
  KEY idx_pedidoitens_numped (numped),
  KEY idx_pedidoitens_codproblema (codproblema)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE solicitacaoitens (
  codsolicitacao BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  dtsolicitacao DATE NULL,
  hrsolicitacao TIME NULL,
  codusur INT NULL,
  usuario VARCHAR(30) NULL,
  codprod INT NULL,
  qt DOUBLE NULL,
  ptabela DOUBLE NULL,
  status CHAR(1) NULL,
  numped BIGINT NULL,
  codproblema BIGINT NULL,
  codbox INT NULL,
  codusurApv INT NULL,
  usuarioApv VARCHAR(30) NULL,
  dtApv DATE NULL,
  hrApv TIME NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE tecnicos (
  codfunc BIGINT NULL,
  tipo CHAR(1) NULL,
  numped BIGINT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE log_sistema (
  codlog BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  data DATE NULL,
  hora TIME NULL,
  log TEXT NULL,
  numped BIGINT NULL,
  codusur INT NULL,
  usuario VARCHAR(30) NULL,
  codproblema BIGINT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE imprimir (
  codimprimir BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  numped BIGINT NULL,
  codprod INT NULL,
  impressao CHAR(1) NULL,
  qtde DECIMAL(15,4) NULL,
  Box VARCHAR(60) NULL,
  CodProblema BIGINT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
