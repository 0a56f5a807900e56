#!/usr/bin/env python3
"""Demo data for the Vantorel workshop database.

Plays the office side of the garage's management system: it writes the
clients, vehicles, service orders with their problem items and item lines,
products and services, parts requests, employees, boxes, users and profiles
that the workshop terminal reads. The output is SQL (multi-row INSERTs in
batches, one transaction per table) on stdout, meant for a database freshly
created from db/schema.sql:

    mariadb vantorel < db/schema.sql
    python3 tools/gen_demo_data.py | mariadb vantorel

The same options always give the same output; every date is relative to
--today (default: the current date), so the board looks alive on the day
the data is loaded.

Options:
    --orders N      orders (pedido rows), default 120
    --products N    products and services (cadprod rows), default 300
    --clients N     clients, default orders/2 rounded up, at least 20
    --seed S        random seed, default 1
    --today DATE    YYYY-MM-DD the dates are relative to, default today
    --reset         start the output by emptying every table of the schema
    --list-users    print the demo users below instead of SQL
    --self-check    start a private MariaDB server with scripts/db-start.sh,
                    load and check the default data set, time a load of
                    --check-orders orders (default 100000, 0 skips it), and
                    stop the server again

Demo users (cadusuario joined with cadperfil; log in with the login or the
user code and the password):

    codusur  login      senha    codfunc  notes
    1        CARLOS     carlos1  1        box 1 "Box D'Água Elétrica" (ELÉTRICA)
    2        MARIA      maria2   2        box 2, a box without speciality
    3        PEDRO      pedro3   3        employee without box (CodBox NULL)
    4        ESTAGIO    est4     NULL     no employee
    5        BLOQUEADO  bloq5    10       status 'N': refused, the program ends
    6        JOAO       joao6    4        box 3
    7        ANTONIO    anto7    5        box 4
    8        TIAGO      tiago8   6        CodBox 99, a box code with no cadbox row
    9        LUIS       luis9    7        box 5
    10       FABIO      fabio10  8        box 6
    11       GERENTE    ger11    14       office, profile with every flag 'S'
    12       ESTOQUE    est12    16       stock room; approves parts requests
    13       RECEPCAO   rec13    12       office, opens and closes orders

Every status is 'S' unless said. Employees 1 to 11 are mechanics and take
service orders over; 12 to 16 work in the office.

Dates and states are spread so that, at the default size, the board
(service orders under inspection or approved, not invoiced, of a kind other
than C and O, with a technician) and the waiting list (the same with
technician 0) hold about 15 service orders each; both grow in proportion
with --orders (12.5 % of the orders each).

Codes the office side writes and the terminal only reads: a problem item
nobody has started has status 'A' (a few have NULL); parts requests are 'P'
pending, 'A' approved or 'R' refused, the last two with the approver's
columns. log_sistema and imprimir stay empty: the terminal fills them.
"""

import argparse
import datetime
import hashlib
import io
import math
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

BATCH_ROWS = 1000

# ---------------------------------------------------------------------------
# Fixed rows: company, currency, specialities, boxes, employees, profiles and
# users. These stay the same whatever the size, so the demo logins never move.
# ---------------------------------------------------------------------------

COMPANY = (1, None, 'AUTO CENTER DEMONSTRAÇÃO')
CURRENCIES = [(1, 'REAL')]

SPECIALITIES = [
    (1, 'ELÉTRICA'),
    (2, 'SUSPENSÃO E FREIOS'),
    (3, 'MOTOR E CÂMBIO'),
    (4, 'FUNILARIA E PINTURA'),
    (5, 'AR-CONDICIONADO'),
]

# (codbox, descricao, codespecialidade)
BOXES = [
    (1, "Box D'Água Elétrica", 1),
    (2, 'Box 2 - Mecânica Geral', None),
    (3, 'Box 3 - Suspensão', 2),
    (4, 'Box 4 - Motor', 3),
    (5, 'Box 5 - Funilaria', 4),
    (6, 'Box 6 - Ar-condicionado', 5),
    (7, 'Box 7 - Serviço Rápido', None),
    (8, 'Alinhamento e Balanceamento', 2),
]

# (codfunc, nome, CodBox); 1..11 are mechanics, 12..16 the office.
EMPLOYEES = [
    (1, 'Carlos Alberto Nogueira', 1),
    (2, 'Maria da Conceição Simões', 2),
    (3, 'Pedro Henrique Gonçalves', None),
    (4, 'João Batista Araújo', 3),
    (5, "Antônio Carlos D'Ávila", 4),
    (6, 'Tiago Magalhães', 99),
    (7, 'Luís Fernando Brandão', 5),
    (8, 'Fábio Guimarães', 6),
    (9, 'Márcio Falcão', 7),
    (10, 'Raimundo Assunção', 8),
    (11, 'Cláudio Estêvão Rocha', 3),
    (12, 'Inês Câmara Lopes', None),
    (13, 'Patrícia Lemos', None),
    (14, 'Rogério Antunes', None),
    (15, 'Ângela Moraes', None),
    (16, 'Célia Prudêncio', None),
]
MECHANICS = [e[0] for e in EMPLOYEES if e[0] <= 11]
OFFICE = [12, 13, 14, 15]
ESTIMATORS = [12, 13]
BOX_OF = {e[0]: e[2] for e in EMPLOYEES}

PROFILE_FLAGS = ['mensagensfinanc', 'AlteraCompra', 'AlteraJuros', 'EstornaPedido',
                 'AlteraContrato', 'liberaseparacao', 'CancelaAbastecimento',
                 'CancelaSangria', 'RecebeTitPeloCaixa', 'AlteraPedidoPosFaturamento',
                 'ImpCaixa', 'LiberaPreco']
# (codperfil, nomeperfil, flags in PROFILE_FLAGS order)
PROFILES = [
    (1, 'ADMINISTRADOR', 'SSSSSSSSSSSS'),
    (2, 'MECÂNICO', 'NNNNNSNNNNNN'),
    (3, 'ESTAGIÁRIO', 'NNNNNNNNNNNN'),
]

# (codusur, login, senha, perfil, codcaixa, codfunc, status, note)
USERS = [
    (1, 'CARLOS', 'carlos1', 2, None, 1, 'S', "box 1 \"Box D'Água Elétrica\" (ELÉTRICA)"),
    (2, 'MARIA', 'maria2', 2, None, 2, 'S', 'box 2, a box without speciality'),
    (3, 'PEDRO', 'pedro3', 2, None, 3, 'S', 'employee without box (CodBox NULL)'),
    (4, 'ESTAGIO', 'est4', 3, None, None, 'S', 'no employee'),
    (5, 'BLOQUEADO', 'bloq5', 2, None, 10, 'N', "status 'N': refused, the program ends"),
    (6, 'JOAO', 'joao6', 2, None, 4, 'S', 'box 3'),
    (7, 'ANTONIO', 'anto7', 2, None, 5, 'S', 'box 4'),
    (8, 'TIAGO', 'tiago8', 2, None, 6, 'S', 'CodBox 99, a box code with no cadbox row'),
    (9, 'LUIS', 'luis9', 2, None, 7, 'S', 'box 5'),
    (10, 'FABIO', 'fabio10', 2, None, 8, 'S', 'box 6'),
    (11, 'GERENTE', 'ger11', 1, 1, 14, 'S', "office, profile with every flag 'S'"),
    (12, 'ESTOQUE', 'est12', 1, 0, 16, 'S', 'stock room; approves parts requests'),
    (13, 'RECEPCAO', 'rec13', 1, 2, 12, 'S', 'office, opens and closes orders'),
]
USER_OF_EMPLOYEE = {u[5]: u for u in USERS if u[5] is not None and u[6] == 'S'}
MECHANIC_USERS = [u for u in USERS if u[5] in MECHANICS and u[6] == 'S']
OFFICE_USERS = [USERS[10], USERS[12]]
STOCK_USER = USERS[11]

# ---------------------------------------------------------------------------
# Word lists for the generated rows.
# ---------------------------------------------------------------------------

MALE_NAMES = [
    'João', 'José', 'Antônio', 'Francisco', 'Carlos', 'Paulo', 'Pedro', 'Lucas',
    'Luís', 'Marcos', 'Sebastião', 'Gabriel', 'Rafael', 'Fábio', 'Márcio', 'Raimundo',
    'Estêvão', 'Vinícius', 'Otávio', 'Caio', 'Sérgio', 'André', 'Rogério', 'Cícero',
]
FEMALE_NAMES = [
    'Maria', 'Ana', 'Francisca', 'Antônia', 'Adriana', 'Juliana', 'Márcia', 'Fernanda',
    'Patrícia', 'Aline', 'Conceição', 'Cecília', 'Lúcia', 'Ângela', 'Mônica', 'Vitória',
    'Inês', 'Letícia', 'Débora', 'Bárbara', 'Cláudia', 'Sônia', 'Glória', 'Tânia',
]
SURNAMES = [
    'da Silva', 'dos Santos', 'de Oliveira', 'de Souza', 'Rodrigues', 'Ferreira', 'Alves',
    'Pereira', 'Lima', 'Gomes', 'Ribeiro', 'de Carvalho', 'Gonçalves', 'Araújo', 'Magalhães',
    'Simões', 'Guimarães', 'Brandão', 'Falcão', 'da Conceição', "D'Ávila", "D'Almeida",
    'Assunção', 'Lourenço', 'Câmara', 'Sampaio', 'Damasceno', 'de Azevedo', 'Barbosa',
    'da Rocha', 'Brito', 'Nóbrega', 'Figueirêdo', 'Leão', 'Monteiro', 'Cardoso', 'Teixeira',
    'Peixoto', 'Antunes', 'da Costa', 'de Jesus', 'dos Reis',
]
COMPANY_NAMES = [
    'Transportadora São Cristóvão', 'Locadora Pé na Estrada', 'Padaria Pão de Açúcar',
    "Distribuidora D'Oeste", 'Construtora Araújo & Filhos', 'Farmácia Bem-Estar',
    'Auto Escola Direção Segura', 'Floricultura Jardim das Acácias', 'Mercadinho Econômico',
    'Pizzaria Forno à Lenha', "Serralheria Irmãos D'Ângelo", 'Clínica Veterinária Focinho',
]
COMPANY_KINDS = ['LTDA', 'ME', 'EIRELI', 'S/A', 'LTDA - EPP']
CLIENT_OBS = [
    'Cliente preferencial.',
    'Só ligar após as 18h.',
    'Prefere contato por WhatsApp: (11) 98765-4321',
    "Pediu para 'guardar as peças trocadas' para ele ver.",
    'Frota da empresa.\r\nAutorizar serviços até R$ 1.500,00 sem consulta.',
    'Endereço: Rua D\'Ajuda, 45 – fundos',
    'Pagamento sempre no boleto (30 dias).',
    'ATENÇÃO: conferir a quilometragem na entrada e na saída.',
]

# (make, VIN prefix, weight, models)
MAKES = [
    ('VOLKSWAGEN', '9BW', 20, ['GOL 1.0', 'GOL 1.6 POWER', 'POLO 1.0 TSI', 'VIRTUS 1.6',
                               'T-CROSS 200 TSI', 'FOX 1.6', 'SAVEIRO CS', 'UP! 1.0',
                               'VOYAGE 1.6', 'AMAROK V6', 'NIVUS', 'JETTA 1.4 TSI']),
    ('FIAT', '9BD', 20, ['UNO MILLE', 'UNO VIVACE 1.0', 'PALIO FIRE', 'STRADA WORKING',
                         'ARGO DRIVE 1.3', 'MOBI LIKE', 'TORO FREEDOM', 'CRONOS 1.3',
                         'SIENA EL 1.4', 'DOBLÒ ADVENTURE', 'PUNTO ATTRACTIVE']),
    ('CHEVROLET', '9BG', 20, ['ONIX 1.0', 'ONIX PLUS LTZ', 'PRISMA 1.4', 'CELTA LIFE',
                              'CRUZE LT', 'S10 LTZ 2.8', 'TRACKER PREMIER', 'SPIN 1.8',
                              'CORSA CLASSIC', 'MONTANA SPORT', 'COBALT']),
    ('FORD', '9BF', 8, ['KA 1.0', 'KA SEDAN', 'FIESTA ROCAM', 'ECOSPORT FREESTYLE',
                        'RANGER XLS', 'FOCUS 2.0']),
    ('TOYOTA', '9BR', 8, ['COROLLA XEI 2.0', 'HILUX SRV', 'ETIOS HB', 'YARIS XL', 'SW4 SRX']),
    ('HONDA', '93H', 6, ['CIVIC EXL', 'FIT EX', 'HR-V EXL', 'CITY LX', 'WR-V']),
    ('HYUNDAI', '9BH', 7, ['HB20 1.0', 'HB20S 1.6', 'CRETA PRESTIGE', 'TUCSON GLS']),
    ('RENAULT', '93Y', 6, ['SANDERO STEPWAY', 'LOGAN EXPRESSION', 'KWID ZEN', 'DUSTER 1.6',
                           'CAPTUR']),
    ('NISSAN', '94D', 3, ['KICKS SV', 'VERSA SL', 'MARCH 1.0', 'FRONTIER']),
    ('JEEP', '988', 3, ['RENEGADE LONGITUDE', 'COMPASS LIMITED']),
    ('PEUGEOT', '936', 2, ['208 ACTIVE', '2008 GRIFFE']),
    ('CITROËN', '935', 2, ['C3 TENDANCE', 'C4 CACTUS', 'AIRCROSS']),
    ('MITSUBISHI', '93X', 2, ['L200 TRITON', 'PAJERO TR4', 'ASX']),
]
COLOURS = ['BRANCO', 'PRATA', 'PRETO', 'CINZA', 'VERMELHO', 'AZUL', 'BEGE', 'VERDE',
           'AMARELO', 'MARROM', 'DOURADO', 'CINZA GRAFITE', 'AZUL MARINHO', 'VERMELHO VINHO']
SHORT_PLATES = ['X', 'AB', 'S/P', '123', '0', 'ABC', 'Z9']
PLATE_LETTERS = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ'
VIN_CHARS = 'ABCDEFGHJKLMNPRSTUVWXYZ0123456789'

# (description, unit, lowest price, highest price, fitted to a model)
PARTS = [
    ('ÓLEO MOTOR 5W30 SINTÉTICO', 'L', 38, 65, False),
    ('ÓLEO MOTOR 15W40 SEMISSINTÉTICO', 'L', 28, 42, False),
    ('FILTRO DE ÓLEO', 'UN', 22, 60, True),
    ('FILTRO DE AR DO MOTOR', 'UN', 30, 90, True),
    ('FILTRO DE COMBUSTÍVEL', 'UN', 25, 80, True),
    ('FILTRO DE CABINE (ANTIPÓLEN)', 'UN', 35, 95, True),
    ('PASTILHA DE FREIO DIANTEIRA', 'JG', 90, 260, True),
    ('DISCO DE FREIO VENTILADO', 'PC', 140, 420, True),
    ('LONA DE FREIO TRASEIRA', 'JG', 70, 180, True),
    ('FLUIDO DE FREIO DOT 4 500ML', 'UN', 25, 45, False),
    ('AMORTECEDOR DIANTEIRO', 'PC', 220, 650, True),
    ('AMORTECEDOR TRASEIRO', 'PC', 180, 520, True),
    ('BIELETA DA SUSPENSÃO', 'PC', 45, 120, True),
    ('PIVÔ DE SUSPENSÃO', 'PC', 60, 160, True),
    ('BUCHA DA BANDEJA', 'PC', 25, 80, True),
    ('TERMINAL DE DIREÇÃO', 'PC', 55, 150, True),
    ('CORREIA DENTADA', 'PC', 80, 240, True),
    ('KIT CORREIA DENTADA + TENSOR', 'KIT', 260, 690, True),
    ('CORREIA DO ALTERNADOR', 'PC', 40, 120, True),
    ("BOMBA D'ÁGUA", 'PC', 150, 480, True),
    ('VELA DE IGNIÇÃO', 'PC', 25, 70, True),
    ('CABO DE VELA', 'JG', 90, 240, True),
    ('BOBINA DE IGNIÇÃO', 'PC', 180, 520, True),
    ('BATERIA 60AH', 'UN', 420, 690, False),
    ('LÂMPADA H4 12V 60/55W', 'UN', 18, 60, False),
    ('LÂMPADA H7 12V 55W', 'UN', 20, 70, False),
    ('PALHETA LIMPADOR 20"', 'PC', 30, 85, False),
    ('ADITIVO RADIADOR CONCENTRADO', 'L', 28, 55, False),
    ('FLUIDO DE DIREÇÃO HIDRÁULICA', 'L', 30, 60, False),
    ('KIT EMBREAGEM (PLATÔ, DISCO E ROLAMENTO)', 'KIT', 520, 1450, True),
    ('ROLAMENTO DE RODA DIANTEIRA', 'PC', 90, 260, True),
    ('COXIM DO MOTOR', 'PC', 120, 380, True),
    ('SUPORTE DO MOTOR LD\\LE (PAR)', 'JG', 180, 420, True),
    ('JUNTA DA TAMPA DE VÁLVULAS', 'PC', 45, 130, True),
    ('SENSOR DE OXIGÊNIO (SONDA LAMBDA)', 'PC', 260, 690, True),
    ('VÁLVULA TERMOSTÁTICA', 'PC', 70, 190, True),
    ('MANGUEIRA SUPERIOR DO RADIADOR', 'PC', 50, 140, True),
    ('GÁS REFRIGERANTE R134A', 'KG', 90, 160, False),
    ('GRAXA DE ROLAMENTO', 'KG', 40, 75, False),
    ('FIO ELÉTRICO 2,5MM', 'M', 3, 6, False),
    ('ABRAÇADEIRA NYLON 200MM (PCT 100)', 'PC', 15, 35, False),
    ('FUSÍVEL LÂMINA 15A', 'UN', 2, 5, False),
    ('RELÉ AUXILIAR 12V 4 PINOS', 'UN', 25, 60, False),
    ('PNEU 175/70 R14', 'UN', 320, 520, False),
    ('PNEU 195/55 R16', 'UN', 450, 780, False),
    ('PARAFUSO DE RODA', 'UN', 8, 20, True),
    ('TINTA PU PRATA', 'L', 180, 320, False),
    ('MASSA PLÁSTICA', 'KG', 35, 70, False),
    ("LIXA D'ÁGUA GRÃO 600", 'FL', 3, 6, False),
]
FITMENTS = ['GOL/VOYAGE G5', 'GOL G4', 'POLO/VIRTUS', 'ONIX 1.0', 'ONIX/PRISMA', 'CELTA/CORSA',
            'UNO/PALIO FIRE', 'ARGO/CRONOS', 'STRADA', 'HB20 1.0', 'HB20 1.6', 'COROLLA 2.0',
            'HILUX 2.8', 'CIVIC 2.0', 'FIT/CITY', 'KA/FIESTA', 'SANDERO/LOGAN', 'KWID',
            'RENEGADE', 'S10 2.8', 'T-CROSS', 'KICKS', 'UNIVERSAL']
PART_MAKERS = ['BOSCH', 'NGK', 'COFAP', 'TECFIL', 'FRAS-LE', 'MAHLE', 'SKF', 'VALEO',
               'MONROE', 'DAYCO', 'GATES', 'WEGA', 'MOURA', 'PIRELLI', 'NAKATA', 'VIEMAR']
# (description, unit, lowest price, highest price)
SERVICES = [
    ('MÃO DE OBRA - TROCA DE ÓLEO E FILTRO', 'SV', 50, 90),
    ('ALINHAMENTO DE DIREÇÃO', 'SV', 80, 140),
    ('BALANCEAMENTO (POR RODA)', 'SV', 20, 35),
    ('REVISÃO DOS 10.000 KM', 'SV', 250, 450),
    ('REVISÃO DOS 20.000 KM', 'SV', 350, 600),
    ('DIAGNÓSTICO ELETRÔNICO (SCANNER)', 'SV', 120, 220),
    ('TROCA DE PASTILHAS DE FREIO', 'SV', 90, 160),
    ('SUBSTITUIÇÃO DE AMORTECEDORES (PAR)', 'SV', 180, 320),
    ('HIGIENIZAÇÃO DO AR-CONDICIONADO', 'SV', 120, 200),
    ('CARGA DE GÁS DO AR-CONDICIONADO', 'SV', 150, 260),
    ('RETÍFICA DE DISCOS DE FREIO (PAR)', 'SV', 90, 150),
    ('TROCA DA CORREIA DENTADA', 'SV', 250, 450),
    ('LIMPEZA DE BICOS INJETORES', 'SV', 150, 280),
    ('SANGRIA DO SISTEMA DE FREIO', 'SV', 60, 110),
    ('FUNILARIA - REPARO DE PARA-CHOQUE', 'SV', 250, 600),
    ('PINTURA DE PEÇA (POR PEÇA)', 'SV', 350, 700),
    ('POLIMENTO E CRISTALIZAÇÃO', 'SV', 250, 450),
    ('VERIFICAÇÃO ELÉTRICA GERAL', 'SV', 100, 180),
    ('TROCA DE EMBREAGEM', 'SV', 350, 650),
    ('REGULAGEM DO FREIO DE MÃO', 'SV', 40, 80),
    ('HORA TÉCNICA DE MECÂNICA', 'HR', 110, 160),
    ('HORA TÉCNICA DE ELÉTRICA', 'HR', 120, 180),
    ('GEOMETRIA COMPLETA', 'SV', 150, 250),
    ('RODÍZIO DE PNEUS', 'SV', 40, 70),
    ('TESTE DE BATERIA E ALTERNADOR', 'SV', 40, 80),
    ('DESEMPENO DE RODA', 'SV', 80, 160),
    ('SERVIÇO TERCEIRIZADO - TORNEARIA', 'SV', 150, 400),
    ('REPARO NO CHICOTE ELÉTRICO', 'SV', 150, 350),
    ('INSTALAÇÃO DE ENGATE DE REBOQUE', 'SV', 180, 300),
]
SERVICE_VARIANTS = ['', ' - UTILITÁRIO', ' - VEÍCULO GRANDE', ' - PACOTE', ' - GARANTIA']

PROBLEMS = [
    'Barulho na suspensão dianteira ao passar em lombadas',
    'Luz da injeção eletrônica acesa no painel',
    'Ar-condicionado não está gelando',
    'Revisão dos 20.000 km conforme o manual',
    'Troca de óleo e filtros',
    'Freio rangendo ao parar; verificar pastilhas e discos',
    'Pedal do freio baixo / esponjoso',
    'Vazamento de óleo embaixo do motor',
    'Direção puxando para a direita',
    'Volante trepidando acima de 80 km/h',
    'Carro não pega de manhã (bateria?)',
    'Motor falhando em marcha lenta',
    'Superaquecimento: ponteiro da temperatura sobe no trânsito',
    'Embreagem patinando em subidas',
    "Barulho de 'tec-tec' ao virar o volante todo",
    "Cliente diz que o carro 'morre' quando liga o ar",
    'Farol baixo esquerdo queimado',
    'Vidro elétrico da porta do motorista não sobe',
    'Trava elétrica não funciona na porta traseira direita',
    'Verificar:\n- seta esquerda não acende\n- luz de ré queimada\n- buzina fraca',
    'Cheiro de combustível dentro do carro',
    'Fumaça branca no escapamento',
    'Troca da correia dentada (preventiva)',
    'Alinhamento e balanceamento',
    'Pneu dianteiro gastando só por dentro',
    'Amortecedor traseiro vazando',
    'Ruído no câmbio ao engatar a 2ª marcha',
    'Consumo de combustível muito alto',
    "Bomba d'água vazando",
    'Limpador de para-brisa não volta para a posição',
    'Barulho no escapamento (possível furo no silencioso)',
    'Tirar ruído do painel (grilo) do lado do passageiro',
    'Instalar engate de reboque',
    'Funilaria: amassado na porta traseira esquerda\r\nPintura: retoque no para-choque',
    'Sensor de estacionamento apitando sem obstáculo',
    'Orçamento para trocar os 4 pneus',
    'Multimídia reiniciando sozinha',
    'Ar quente saindo mesmo com o ar desligado',
    'Direção hidráulica pesada e com ruído',
    'Chave não é reconhecida (imobilizador)',
    'Revisão de garantia – 10.000 km',
    "Carro veio guinchado; não liga.\r\nCliente conta que 'apagou tudo' na estrada.",
]
MECHANIC_NOTES = [
    'Trocadas as pastilhas; discos dentro da medida.',
    'Aguardando liberação do cliente para trocar os discos.',
    'Peça com defeito de fábrica – acionar a garantia do fornecedor.',
    "Cliente autorizou por telefone ('pode fazer tudo').",
    'Testado na rua, ruído eliminado.',
    'Chicote rompido atrás do painel.\r\nFeito reparo com solda e termorretrátil.',
    'Precisa do scanner para apagar a luz da injeção.',
    'ok',
    'Óleo muito abaixo do nível!\nOrientar o cliente.',
]
INTERNAL_NOTES = [
    'Cliente vai aguardar na loja.',
    'Veículo chegou guinchado.\r\nNão dar partida!',
    'Orçamento aprovado por telefone com a Sra. Conceição.',
    "Devolver as peças velhas ao cliente ('ele insiste').",
    'Barulho só aparece com o motor frio; testar de manhã.',
    'Retorno de serviço: verificar o que foi feito na O.S. anterior.',
    'Seguradora autoriza até R$ 2.000,00 – acima disso ligar antes.',
]

# Promised delivery times on the board: spread over the working day so the
# strips are green, orange and red at any hour of the demo.
PROMISE_TIMES = ['08:00:00', '09:30:00', '10:45:00', '12:00:00', '13:30:00', '14:00:00',
                 '15:15:00', '16:00:00', '16:30:00', '17:00:00', '17:30:00', '17:45:30',
                 '18:00:00', '19:00:00', '20:30:00']

# Share of each order category. The first two are the board and the waiting
# list; the "trap" ones look open but stay off both views for one reason each.
CATEGORY_SHARES = [
    ('board', 12.5),
    ('waiting', 12.5),
    ('trap_no_tech', 1.0),      # codfuncTecnico NULL
    ('trap_invoiced', 1.0),     # dtfatura set
    ('trap_kind', 2.0),         # tipopedido C or O
    ('trap_no_status', 0.5),    # status NULL
    ('budget', 6.0),            # status O
    ('parts', 6.0),             # status P
    ('ready', 8.0),             # status R
    ('expired', 6.0),           # status F
    ('sale', 6.0),              # tipoos other than S
    ('delivered', 38.5),        # status E, takes what rounding leaves
]
TRAP_CATEGORIES = ['trap_no_tech', 'trap_invoiced', 'trap_kind', 'trap_no_status']
OPEN_CATEGORIES = {'board', 'waiting', 'trap_no_tech', 'trap_invoiced', 'trap_kind',
                   'trap_no_status', 'budget', 'parts', 'ready'}

NOT_STARTED = 'A'   # the office side's state of a problem item nobody has started


# ---------------------------------------------------------------------------
# SQL literals
# ---------------------------------------------------------------------------

_ESCAPES = str.maketrans({'\\': '\\\\', "'": "''", '\n': '\\n', '\r': '\\r', '\0': '\\0'})


def q(text):
    """A quoted SQL text literal, or NULL."""
    if text is None:
        return 'NULL'
    return "'" + text.translate(_ESCAPES) + "'"


def n(value):
    """A bare integer literal, or NULL."""
    return 'NULL' if value is None else str(value)


def money(value):
    return 'NULL' if value is None else '%.2f' % value


def qty(value):
    """A quantity without trailing zeros (1, 1.5, 0.25)."""
    if value is None:
        return 'NULL'
    text = '%.3f' % value
    return text.rstrip('0').rstrip('.')


def tlit(seconds):
    """A quoted TIME literal from seconds after midnight, or NULL."""
    if seconds is None:
        return 'NULL'
    return "'%02d:%02d:%02d'" % (seconds // 3600, seconds // 60 % 60, seconds % 60)


def tparse(text):
    h, m, s = (int(p) for p in text.split(':'))
    return h * 3600 + m * 60 + s


def apportion(total, weights):
    """Whole counts in the given proportions that add up to total exactly."""
    wsum = float(sum(weights))
    if total <= 0 or wsum <= 0:
        return [0] * len(weights)
    exact = [total * w / wsum for w in weights]
    counts = [int(math.floor(x)) for x in exact]
    rest = total - sum(counts)
    order = sorted(range(len(weights)), key=lambda i: (-(exact[i] - counts[i]), i))
    for i in order[:rest]:
        counts[i] += 1
    return counts


def spread(rng, count, weighted):
    """count values in the weights' proportions, each present when count allows, shuffled.

    Used where the demo must show every variant (statuses, kinds, promised
    dates) even at small sizes, which plain random draws do not guarantee."""
    values = [v for v, _ in weighted]
    counts = apportion(count, [w for _, w in weighted])
    if count >= len(values):
        for i, c in enumerate(counts):
            if c == 0:
                j = max(range(len(counts)), key=lambda k: (counts[k], -k))
                counts[j] -= 1
                counts[i] = 1
    out = [v for v, c in zip(values, counts) for _ in range(c)]
    rng.shuffle(out)
    return out


def ean13(rng):
    digits = [7, 8, 9] + [rng.randrange(10) for _ in range(9)]
    total = sum(d * (3 if i % 2 else 1) for i, d in enumerate(digits))
    digits.append((10 - total % 10) % 10)
    return ''.join(map(str, digits))


# ---------------------------------------------------------------------------
# The generator
# ---------------------------------------------------------------------------

class Tables:
    """Rows per table, each row already a tuple of SQL literals."""

    ORDER = ['cadempresa', 'cadmoeda', 'cadespecialidade', 'cadbox', 'cadfunc', 'cadperfil',
             'cadusuario', 'cadprod', 'cadcliente', 'pedido', 'problemaitens', 'pedidoitens',
             'solicitacaoitens', 'tecnicos']

    COLUMNS = {
        'cadempresa': ['codempresa', 'Apelido', 'fantasia'],
        'cadmoeda': ['codmoeda', 'moeda'],
        'cadespecialidade': ['codespecialidade', 'especialidade'],
        'cadbox': ['codbox', 'descricao', 'codespecialidade'],
        'cadfunc': ['codfunc', 'nome', 'CodBox'],
        'cadperfil': ['codperfil', 'nomeperfil'] + PROFILE_FLAGS,
        'cadusuario': ['codusur', 'login', 'senha', 'perfil', 'codcaixa', 'codfunc', 'status'],
        'cadprod': ['codprod', 'descricao', 'referencia', 'codfabricante', 'ean13', 'und',
                    'revenda', 'excluido', 'qtestoque', 'punit', 'dtultvenda', 'pcusto',
                    'vlmenorpreco', 'percomis', 'TipoFracionamento', 'PerComissExt',
                    'prconcorrente', 'iss', 'percipi', 'perinss', 'percsll', 'perirpj',
                    'percofins', 'percdebpiscofins', 'percustoop', 'vlcustooperacional',
                    'percdebicms', 'vldebicms', 'vlcomissao', 'codfunc', 'vlfixComissao',
                    'codsecao'],
        'cadcliente': ['codcli', 'cliente', 'obs'],
        'pedido': ['numped', 'codcli', 'tipoos', 'tipopedido', 'status', 'osgarantia',
                   'codGarantia', 'dtpedido', 'HrPedido', 'dtprevisao', 'HrPrevEntrega',
                   'dtfatura', 'placa', 'marca', 'modelo', 'ano', 'cor', 'numchassi',
                   'kilometragem', 'codfunc', 'codfuncTecnico', 'codfuncOrcamento', 'codmoeda',
                   'vlliquido', 'vltotal', 'Estatistica', 'obsinterna', 'funcfechaos',
                   'funcreabreos', 'dtconclusaoos', 'usuarioaguardaretirada',
                   'codusuarioaguadaretirarada', 'codfuncfechaos', 'chamarcliente'],
        'problemaitens': ['codproblema', 'numped', 'descricao', 'ObsMecanico', 'UsurObs',
                          'CodUsurObs', 'status', 'dtinicio', 'hrinicio', 'codusur', 'usuario',
                          'codbox', 'dtfim', 'hrfim', 'codusurFim', 'usuarioFim'],
        'pedidoitens': ['coditem', 'numped', 'codprod', 'codcli', 'codproblema', 'qt', 'punit',
                        'ptabela', 'vldesc', 'vlliq', 'codfunc', 'codbox', 'impresso',
                        'CodImpressora', 'vlcomissao', 'dtpagcomissao', 'dtpedido'],
        'solicitacaoitens': ['codsolicitacao', 'dtsolicitacao', 'hrsolicitacao', 'codusur',
                             'usuario', 'codprod', 'qt', 'ptabela', 'status', 'numped',
                             'codproblema', 'codbox', 'codusurApv', 'usuarioApv', 'dtApv',
                             'hrApv'],
        'tecnicos': ['codfunc', 'tipo', 'numped'],
    }

    # Tables the terminal writes on its own; emptied by --reset as well.
    TERMINAL_ONLY = ['log_sistema', 'imprimir']

    def __init__(self):
        self.rows = {name: [] for name in self.ORDER}


class Generator:
    def __init__(self, orders, products, clients, seed, today):
        self.n_orders = orders
        self.n_products = products
        self.n_clients = clients
        self.today = today
        self.rng = random.Random(seed)
        self.t = Tables()
        self._dates = {}

    # -- dates -------------------------------------------------------------

    def d(self, offset):
        """A quoted DATE literal for today + offset days, or NULL."""
        if offset is None:
            return 'NULL'
        lit = self._dates.get(offset)
        if lit is None:
            lit = "'%s'" % (self.today + datetime.timedelta(days=offset)).isoformat()
            self._dates[offset] = lit
        return lit

    def br_stamp(self, offset, seconds):
        day = self.today + datetime.timedelta(days=offset)
        return '%02d/%02d/%04d - %02d:%02d:%02d' % (day.day, day.month, day.year,
                                                   seconds // 3600, seconds // 60 % 60,
                                                   seconds % 60)

    def work_time(self, earliest=7 * 3600 + 30 * 60, latest=18 * 3600, day=None):
        """A time of day for a stamp; today's stamps fall before half past nine, so
        that the data looks recorded already at any hour the demo runs."""
        if day == 0:
            earliest, latest = 7 * 3600, 9 * 3600 + 30 * 60
        return self.rng.randint(earliest, latest)

    # -- fixed tables ------------------------------------------------------

    def fixed(self):
        r = self.t.rows
        r['cadempresa'].append((n(COMPANY[0]), q(COMPANY[1]), q(COMPANY[2])))
        for code, name in CURRENCIES:
            r['cadmoeda'].append((n(code), q(name)))
        for code, name in SPECIALITIES:
            r['cadespecialidade'].append((n(code), q(name)))
        for code, name, speciality in BOXES:
            r['cadbox'].append((n(code), q(name), n(speciality)))
        for code, name, box in EMPLOYEES:
            r['cadfunc'].append((n(code), q(name), n(box)))
        for code, name, flags in PROFILES:
            r['cadperfil'].append((n(code), q(name)) + tuple(q(f) for f in flags))
        for code, login, pwd, profile, till, func, status, _ in USERS:
            r['cadusuario'].append((n(code), q(login), q(pwd), n(profile), n(till), n(func),
                                    q(status)))

    # -- products and services --------------------------------------------

    def products(self):
        rng = self.rng
        total = self.n_products
        n_services = max(1, round(total * 0.2))
        n_parts = total - n_services
        kinds = ['N'] * n_services + ['S'] * n_parts
        rng.shuffle(kinds)
        # Marked rows, placed at random but always present at the default size.
        excluded = set(rng.sample(range(total), max(1, round(total * 0.05))))
        no_price = set(rng.sample(range(total), max(2, round(total * 0.015))))
        self.parts, self.services, self.priced = [], [], []
        self.in_use_parts, self.in_use_services = [], []
        self.price_of = {}
        seen_refs = set()
        made = {'S': 0, 'N': 0}
        for i in range(total):
            code = i + 1
            # The first rows of each kind go through the lists in order, so that
            # every name (apostrophes, quotes, the backslash) is there.
            nth = made[kinds[i]]
            made[kinds[i]] += 1
            if kinds[i] == 'S':
                base, unit, low, high, fitted = PARTS[nth] if nth < len(PARTS) \
                    else rng.choice(PARTS)
                maker = rng.choice(PART_MAKERS)
                desc = base
                if fitted:
                    desc += ' ' + rng.choice(FITMENTS)
                desc = (desc + ' ' + maker)[:100]
                while True:
                    ref = '%s-%d' % (maker[:2], rng.randint(100, 99999))
                    if ref not in seen_refs:
                        seen_refs.add(ref)
                        break
                maker_code = rng.choice([
                    '%d %03d %03d %03d' % (rng.randint(0, 9), rng.randint(0, 999),
                                           rng.randint(0, 999), rng.randint(0, 999)),
                    '%s%d' % (rng.choice(['5U0', '52', '93', '77', '13']),
                              rng.randint(10000, 9999999)),
                    '%s-%04d' % (maker[:3], rng.randint(1, 9999)),
                ])
                barcode = None if rng.random() < 0.08 else ean13(rng)
                frac = unit in ('L', 'KG', 'M')
                if rng.random() < 0.12:
                    stock = 0.0
                elif rng.random() < 0.02:
                    stock = -float(rng.randint(1, 3))
                elif frac:
                    stock = rng.randint(1, 400) / 4.0
                else:
                    stock = float(rng.randint(1, 60))
                price = round(rng.uniform(low, high), 2)
                iss, section = 0.0, rng.randint(1, 8)
            else:
                base, unit, low, high = SERVICES[nth] if nth < len(SERVICES) \
                    else rng.choice(SERVICES)
                desc = base + rng.choice(SERVICE_VARIANTS)
                ref = 'SV%04d' % code
                maker_code = None
                barcode = None
                frac = unit == 'HR'
                stock = 0.0
                price = round(rng.uniform(low, high), 2)
                iss, section = 5.0, 9
            gone = i in excluded
            punit = None if i in no_price else price
            cost = round(price * rng.uniform(0.45, 0.7), 2)
            last_sale = None if rng.random() < 0.2 else -rng.randint(0, 400)
            self.t.rows['cadprod'].append((
                n(code), q(desc), q(ref), q(maker_code), q(barcode), q(unit), q(kinds[i]),
                q('S' if gone else 'N'), qty(stock), money(punit), self.d(last_sale),
                money(cost), money(round(price * 0.9, 2)), money(10.0 if kinds[i] == 'N' else 2.0),
                q('S' if frac else 'N'), '0', 'NULL', money(iss), money(0.0 if kinds[i] == 'N' else 5.0),
                '0', money(1.08), money(1.2), money(3.0), money(9.25), money(0.0), money(0.0),
                money(0.0 if kinds[i] == 'N' else 18.0), money(0.0), money(0.0), 'NULL', '0',
                n(section)))
            entry = (code, kinds[i], unit, price)
            self.price_of[code] = price
            (self.services if kinds[i] == 'N' else self.parts).append(entry)
            if not gone:
                (self.in_use_services if kinds[i] == 'N' else self.in_use_parts).append(entry)
            if punit is not None and not gone:
                self.priced.append(entry)
        for lst, fallback in ((self.in_use_parts, self.parts),
                              (self.in_use_services, self.services)):
            if not lst:
                lst.extend(fallback)
        if not self.parts:
            self.parts = self.services
            self.in_use_parts = self.in_use_services
        if not self.services:
            self.services = self.parts
            self.in_use_services = self.in_use_parts
        if not self.priced:
            self.priced = self.in_use_parts

    # -- clients and vehicles ---------------------------------------------

    def clients(self):
        rng = self.rng
        for code in range(1, self.n_clients + 1):
            if rng.random() < 0.07:
                name = '%s %s' % (rng.choice(COMPANY_NAMES), rng.choice(COMPANY_KINDS))
            else:
                given = MALE_NAMES if rng.random() < 0.55 else FEMALE_NAMES
                parts = [rng.choice(given)]
                if rng.random() < 0.3:
                    second = rng.choice(given)
                    if second != parts[0]:
                        parts.append(second)
                family = rng.sample(SURNAMES, 2 if rng.random() < 0.5 else 1)
                name = ' '.join(parts + family)
                if rng.random() < 0.25:
                    name = name.upper()
            obs = rng.choice(CLIENT_OBS) if rng.random() < 0.25 else None
            self.t.rows['cadcliente'].append((n(code), q(name[:150]), q(obs)))

    def vehicles(self):
        rng = self.rng
        count = max(self.n_clients, int(math.ceil(self.n_clients * 1.15)))
        owners = list(range(1, self.n_clients + 1))
        owners += [rng.randint(1, self.n_clients) for _ in range(count - len(owners))]
        rng.shuffle(owners)
        make_weights = [m[2] for m in MAKES]
        plates = set()
        n_short = max(2, round(count * 0.015)) if count >= 20 else 0
        short_at = set(rng.sample(range(count), min(n_short, count)))
        self.veh = []
        this_year = self.today.year
        for i in range(count):
            if i in short_at:
                plate = SHORT_PLATES[len(plates) % len(SHORT_PLATES)]
            else:
                while True:
                    letters = ''.join(rng.choice(PLATE_LETTERS) for _ in range(3))
                    if rng.random() < 0.55:
                        plate = '%s-%04d' % (letters, rng.randint(0, 9999))
                    else:
                        plate = '%s%d%s%02d' % (letters, rng.randint(0, 9),
                                                rng.choice(PLATE_LETTERS), rng.randint(0, 99))
                    if plate not in plates:
                        break
            plates.add(plate)
            make, wmi, _, models = rng.choices(MAKES, make_weights)[0]
            model = rng.choice(models)
            alt_model = model.split(' ')[0]
            year = max(1995, this_year + 1 - int(rng.expovariate(1 / 7.0)))
            colour = None if rng.random() < 0.03 else rng.choice(COLOURS)
            if rng.random() < 0.05:
                chassis = None
            else:
                chassis = wmi + ''.join(rng.choice(VIN_CHARS) for _ in range(14))
            km = max(0, (this_year - year) * rng.randint(8000, 18000) + rng.randint(0, 9000))
            self.veh.append((plate, make, model, alt_model, year, colour, chassis,
                             owners[i], km))

    # -- orders ------------------------------------------------------------

    def category_list(self):
        rng = self.rng
        names = [c for c, _ in CATEGORY_SHARES]
        weights = dict(CATEGORY_SHARES)
        if self.n_orders > 2000:
            # A garage's long history: most orders were delivered long ago,
            # and only a couple of percent are open on the board or waiting.
            freed = weights['board'] + weights['waiting'] - 4.0
            weights['board'] = weights['waiting'] = 2.0
            weights['delivered'] += freed
        counts = dict(zip(names, apportion(self.n_orders, [weights[c] for c in names])))
        if self.n_orders >= 60:
            # Every trap present once at least, and both kinds C and O.
            mins = dict.fromkeys(TRAP_CATEGORIES, 1)
            mins['trap_kind'] = 2
            mins['sale'] = 2
            for name, low in mins.items():
                while counts[name] < low:
                    counts[name] += 1
                    counts['delivered'] -= 1
        cats = [c for c in names for _ in range(counts[c])]
        rng.shuffle(cats)
        return cats

    def promised(self, kind, entered):
        """(dtprevisao, dtpedido) offsets for a kind of promise."""
        rng = self.rng
        if kind == 'yesterday':
            return -1, min(entered, -1 - rng.randint(0, 3))
        if kind == 'today':
            return 0, entered
        if kind == 'later':
            return rng.randint(1, 7), entered
        return None, entered

    def open_entry(self):
        rng = self.rng
        return -rng.choices([0, 1, 2, 3, 4, 5, 6, 7, 9, 12, 15],
                            [25, 20, 14, 10, 7, 6, 5, 4, 4, 3, 2])[0]

    def orders(self):
        rng = self.rng
        cats = self.category_list()
        by_cat = {}
        for idx, c in enumerate(cats):
            by_cat.setdefault(c, []).append(idx)

        drafts = [dict(cat=c) for c in cats]

        # Board and waiting list: every variant present, in the planned shares.
        for cat in ('board', 'waiting'):
            idxs = by_cat.get(cat, [])
            k = len(idxs)
            statuses = spread(rng, k, [('I', 55), ('A', 45)] if cat == 'board'
                              else [('I', 70), ('A', 30)])
            kinds = spread(rng, k, [('I', 50), ('E', 30), ('B', 20)])
            warranty = spread(rng, k, [('N', 75), ('S', 25)])
            promise = spread(rng, k, [('today', 35), ('later', 35), ('yesterday', 15),
                                      ('none', 15)])
            hours = spread(rng, k, [(h, 1) for h in PROMISE_TIMES])
            no_hour = spread(rng, k, [(False, 88), (True, 12)])
            for j, idx in enumerate(idxs):
                s = drafts[idx]
                s.update(status=statuses[j], kind=kinds[j], warranty=warranty[j])
                prev, entered = self.promised(promise[j], self.open_entry())
                s.update(entered=entered, promised=prev,
                         promised_at=None if no_hour[j] else tparse(hours[j]))
                if cat == 'board':
                    # Employees 1 to 3 are the demo logins: each holds board orders.
                    s['tech'] = (j % 3) + 1 if j < 6 else rng.choice(MECHANICS)
                else:
                    s['tech'] = 0

        kinds_co = ['C', 'O']
        for idx, draft in enumerate(drafts):
            if 'status' in draft:
                continue
            self.plan(draft, kinds_co)

        # Vehicles: an open order has a vehicle of its own; closed orders
        # reuse vehicles, which gives the open ones a history.
        pool = list(range(len(self.veh)))
        rng.shuffle(pool)
        open_idx = [i for i, s in enumerate(drafts) if s['cat'] in OPEN_CATEGORIES]
        closed_idx = [i for i, s in enumerate(drafts) if s['cat'] not in OPEN_CATEGORIES]
        pos = 0
        for i in open_idx:
            if pos < len(pool):
                drafts[i]['veh'] = pool[pos]
                pos += 1
            else:
                drafts[i]['veh'] = rng.randrange(len(self.veh))
        # A plate of three characters or less in the waiting list too.
        waiting = by_cat.get('waiting', [])
        shorts = [v for v in range(len(self.veh)) if len(self.veh[v][0]) <= 3]
        if waiting and shorts and all(len(self.veh[drafts[i]['veh']][0]) > 3 for i in waiting):
            drafts[waiting[0]]['veh'] = shorts[0]
        for i in closed_idx:
            if drafts[i]['cat'] == 'sale' and rng.random() < 0.7:
                drafts[i]['veh'] = None
            elif pos < len(pool):
                drafts[i]['veh'] = pool[pos]
                pos += 1
            else:
                drafts[i]['veh'] = rng.randrange(len(self.veh))
            if drafts[i]['veh'] is not None and rng.random() < 0.004:
                drafts[i]['no_plate'] = True

        for s in drafts:
            s['at'] = self.work_time(7 * 3600, 18 * 3600 + 30 * 60, day=s['entered'])

        # Order numbers follow the entry date and time, as the office hands them out.
        order = sorted(range(len(drafts)), key=lambda i: (drafts[i]['entered'], drafts[i]['at'], i))
        self.drafts = [drafts[i] for i in order]

    def plan(self, s, kinds_co):
        """States and dates of an order outside the board and the waiting list."""
        rng = self.rng
        cat = s['cat']
        s['kind'] = rng.choices(['I', 'E', 'B'], [60, 30, 10])[0]
        s['warranty'] = 'S' if rng.random() < 0.15 else 'N'
        s['entered'] = self.open_entry()
        prev, s['entered'] = self.promised(rng.choice(['today', 'later', 'yesterday', 'none']),
                                           s['entered'])
        s['promised'] = prev
        s['promised_at'] = tparse(rng.choice(PROMISE_TIMES)) if rng.random() < 0.9 else None
        if cat == 'trap_no_tech':
            s.update(status=rng.choice('IA'), tech=None)
        elif cat == 'trap_invoiced':
            s.update(status=rng.choice('IA'), tech=rng.choice(MECHANICS), invoiced=0)
        elif cat == 'trap_kind':
            s.update(status=rng.choice('IA'), kind=kinds_co[0], tech=rng.choice([0] + MECHANICS))
            kinds_co.reverse()
        elif cat == 'trap_no_status':
            s.update(status=None, tech=0)
        elif cat == 'budget':
            s.update(status='O', tech=rng.choice([0, 0, None] + MECHANICS),
                     kind=rng.choices(['O', 'I', 'E'], [40, 40, 20])[0])
        elif cat == 'parts':
            s.update(status='P', tech=rng.choice(MECHANICS))
            s['entered'] = min(s['entered'], -rng.randint(1, 10))
        elif cat == 'ready':
            s.update(status='R', tech=rng.choice(MECHANICS))
            s['entered'] = -rng.randint(1, 20)
            s['promised'] = min(0, s['entered'] + rng.randint(0, 5))
            if rng.random() < 0.3:
                s['invoiced'] = rng.randint(s['entered'], 0)
        else:
            # Closed orders reach three years back.
            s['entered'] = -rng.randint(2, 1100)
            s['promised'] = min(0, s['entered'] + rng.randint(0, 3))
            s['invoiced'] = min(0, s['entered'] + rng.randint(0, 6))
            if cat == 'delivered':
                s.update(status='E', tech=rng.choice(MECHANICS + [0]))
                if rng.random() < 0.02:
                    s['kind'] = 'C'
            elif cat == 'expired':
                s.update(status='F', tech=rng.choice(MECHANICS), warranty='S')
            else:  # sale: not a service order
                s.update(status=rng.choice(['E', 'E', 'F', 'I', 'A']),
                         tech=rng.choice([0, None] + MECHANICS), tipoos=rng.choice('VVVN'))
                if s['status'] in 'IA' and rng.random() < 0.6:
                    s['entered'] = -rng.randint(0, 6)
                    s['invoiced'] = None
                    s['promised'] = None

    # -- rows of one order --------------------------------------------------

    def emit_orders(self):
        rng = self.rng
        rows = self.t.rows
        next_problem = 1
        next_item = 1
        next_request = 1
        forced_null_status = False
        request_states = set()
        request_rows = []
        for numped, s in enumerate(self.drafts, start=1):
            cat = s['cat']
            tech = s['tech']
            if s.get('veh') is not None:
                plate, make, model, alt_model, year, colour, chassis, owner, km = self.veh[s['veh']]
                if cat not in OPEN_CATEGORIES and rng.random() < 0.05:
                    model = alt_model
                if s.get('no_plate'):
                    plate = None
                codcli = owner
                if cat not in OPEN_CATEGORIES and rng.random() < 0.03:
                    codcli = rng.randint(1, self.n_clients)
                km = max(0, km + s['entered'] * 40 + rng.randint(0, 500))
                if rng.random() < 0.04:
                    km = None
            else:
                plate = make = model = year = colour = chassis = km = None
                codcli = rng.randint(1, self.n_clients)
            entered = s['entered']
            service = s.get('tipoos', 'S') == 'S'

            # Problem items
            problems = []
            if service and cat != 'trap_no_status' or (cat == 'trap_no_status' and rng.random() < 0.5):
                if cat in ('board', 'waiting'):
                    howmany = rng.choices([1, 2, 3, 4], [35, 35, 20, 10])[0]
                elif cat in ('delivered', 'expired') and rng.random() < 0.12:
                    howmany = 0
                else:
                    howmany = rng.choices([1, 2, 3], [50, 35, 15])[0]
                descs = rng.sample(PROBLEMS, howmany)
                states = self.problem_states(cat, s['status'], howmany)
                if cat == 'waiting' and not forced_null_status:
                    states[0] = None
                    forced_null_status = True
                for desc, state in zip(descs, states):
                    problems.append(self.problem(next_problem, numped, desc, state, s, tech))
                    next_problem += 1

            # Item lines, attached to the problem items.
            total = net = 0.0
            for p in problems:
                if cat in ('board', 'waiting', 'parts'):
                    lines = rng.choices([0, 1, 2, 3, 4], [8, 30, 32, 20, 10])[0]
                else:
                    lines = rng.choices([0, 1, 2, 3], [5, 35, 40, 20])[0]
                for li in range(lines):
                    ptab, pliq = self.item(next_item, numped, codcli, p, s, tech,
                                           service_first=(li == 0))
                    next_item += 1
                    total += ptab
                    net += pliq
            if not problems or (cat in ('delivered', 'sale') and rng.random() < 0.1):
                for _ in range(rng.randint(1, 4) if not problems else 1):
                    ptab, pliq = self.item(next_item, numped, codcli, None, s, tech,
                                           service_first=False)
                    next_item += 1
                    total += ptab
                    net += pliq

            # Parts requests of started problem items.
            for p in problems:
                if p['started'] is None:
                    continue
                want = 0
                if cat == 'parts' and p['state'] == 'M':
                    want = rng.randint(1, 2)
                elif cat in ('board', 'ready', 'parts') and rng.random() < 0.25:
                    want = 1
                elif cat in ('delivered', 'expired') and rng.random() < 0.05:
                    want = 1
                for _ in range(want):
                    if cat == 'parts' and p['state'] == 'M':
                        state = rng.choice('PPA')
                    elif cat == 'board' and p['state'] == 'M':
                        state = rng.choices('PAR', [15, 70, 15])[0]
                    else:
                        state = rng.choices('AR', [85, 15])[0]
                    request_rows.append((next_request, numped, p, state))
                    request_states.add(state)
                    next_request += 1

            # Technician records written by the terminal for recent orders.
            if cat in OPEN_CATEGORIES and tech:
                rows['tecnicos'].append((n(tech), "'T'", n(numped)))

            self.order_row(numped, s, codcli, plate, make, model, year, colour, chassis, km,
                           problems, round(total, 2), round(net, 2))

        self.requests(request_rows, request_states)

    def problem_states(self, cat, status, count):
        rng = self.rng
        if cat == 'board':
            weights = [70, 25, 5] if status == 'I' else [40, 40, 20]
            states = rng.choices([NOT_STARTED, 'M', 'F'], weights, k=count)
            if all(st == 'F' for st in states):
                states[-1] = 'M'
        elif cat == 'parts':
            states = rng.choices(['M', NOT_STARTED], [60, 40], k=count)
            states[0] = 'M'
        elif cat in ('ready', 'delivered', 'expired', 'trap_invoiced'):
            states = ['F'] * count
        else:
            states = [NOT_STARTED] * count
        return [None if st == NOT_STARTED and rng.random() < 0.02 else st for st in states]

    def problem(self, code, numped, desc, state, s, tech):
        rng = self.rng
        user = USER_OF_EMPLOYEE.get(tech) or rng.choice(MECHANIC_USERS)
        box = BOX_OF.get(user[5])
        started = finished = None
        t_start = t_end = None
        if state in ('M', 'F'):
            started = rng.randint(s['entered'], min(0, s.get('invoiced') or 0)) \
                if s.get('invoiced') is not None else rng.randint(s['entered'], 0)
            t_start = self.work_time(8 * 3600, 16 * 3600, day=started)
            if state == 'F':
                last = s['invoiced'] if s.get('invoiced') is not None else 0
                finished = rng.randint(started, max(started, last))
                t_end = rng.randint(t_start + 600, t_start + 2 * 3600) if finished == started \
                    else self.work_time(8 * 3600, 18 * 3600, day=finished)
        note = stamp = None
        if started is not None and rng.random() < 0.45:
            note = rng.choice(MECHANIC_NOTES)
            if len(note.strip()) > 5:
                stamp = user
        fin_user = user if state == 'F' else None
        self.t.rows['problemaitens'].append((
            n(code), n(numped), q(desc), q(note), q(stamp and stamp[1]), n(stamp and stamp[0]),
            q(state), self.d(started), tlit(t_start),
            n(user[0] if started is not None else None),
            q(user[1] if started is not None else None),
            n((box or 0) if started is not None else None),
            self.d(finished), tlit(t_end),
            n(fin_user and fin_user[0]), q(fin_user and fin_user[1])))
        return dict(code=code, state=state, started=started, t_start=t_start, user=user,
                    box=box, finished=finished)

    def item(self, code, numped, codcli, p, s, tech, service_first):
        rng = self.rng
        old = s['cat'] not in OPEN_CATEGORIES
        use_service = p is not None and (service_first and rng.random() < 0.7
                                         or rng.random() < 0.15)
        if use_service:
            source = self.services if old else self.in_use_services
        else:
            source = self.parts if old else self.in_use_parts
        prod, kind, unit, price = rng.choice(source)
        if unit == 'L':
            amount = rng.choice([0.5, 1, 3.5, 4, 4.5, 5])
        elif unit == 'KG':
            amount = rng.choice([0.25, 0.5, 0.75, 1.2])
        elif unit == 'M':
            amount = rng.choice([0.5, 1.5, 2, 3.5])
        elif unit == 'HR':
            amount = rng.choice([0.5, 1, 1.5, 2, 2.5])
        elif unit == 'SV':
            amount = 1
        else:
            amount = rng.choice([1, 1, 1, 2, 2, 4])
        ptabela = price
        if s.get('kind') == 'B' and rng.random() < 0.5:
            punit = 0.0
        else:
            punit = round(ptabela * (1 - rng.choice([0, 0, 0, 0.05, 0.1])), 2)
        if kind == 'N':
            employee = rng.choices([tech or rng.choice(MECHANICS), 0, None], [50, 25, 25])[0]
        else:
            employee = rng.choices([0, None, tech or rng.choice(MECHANICS)], [50, 40, 10])[0]
        started = p is not None and p['started'] is not None
        if p is None:
            printed = 'S' if old else 'N'
        else:
            printed = 'S' if started and rng.random() < 0.85 else 'N'
        box = (p['box'] or 0) if started else None
        printer = rng.choice([1, 2]) if printed == 'S' and rng.random() < 0.5 else None
        net = round(punit * amount, 2)
        commission = None if rng.random() < 0.2 else round(net * (0.1 if kind == 'N' else 0.02), 2)
        paid = None
        if commission is not None and s.get('invoiced') is not None and s['invoiced'] < -30:
            paid = s['invoiced'] + rng.randint(5, 30)
        self.t.rows['pedidoitens'].append((
            n(code), n(numped), n(prod), n(codcli), n(p['code'] if p else None), qty(amount),
            money(punit), money(ptabela), money(round((ptabela - punit) * amount, 2)), money(net),
            n(employee), n(box), q(printed), n(printer), money(commission), self.d(paid),
            self.d(s['entered'])))
        return ptabela * amount, net

    def requests(self, request_rows, states_seen):
        rng = self.rng
        # Each state present once at least, whatever the draws gave.
        missing = [st for st in 'PAR' if st not in states_seen]
        for k, st in enumerate(missing):
            if k < len(request_rows):
                c, numped, p, _ = request_rows[-1 - k]
                request_rows[-1 - k] = (c, numped, p, st)
        written_o = set()
        for code, numped, p, state in request_rows:
            user = p['user']
            prod, _, _, price = rng.choice(self.priced)
            day = rng.randint(p['started'], 0) if p['finished'] is None \
                else rng.randint(p['started'], p['finished'])
            at = self.work_time(8 * 3600, 17 * 3600, day=day)
            if state in 'AR':
                apv = STOCK_USER
                apv_day = min(0, day + rng.choice([0, 0, 0, 1]))
                apv_at = at + rng.randint(300, 7200) if apv_day == day \
                    else self.work_time(day=apv_day)
            else:
                apv = apv_day = apv_at = None
            self.t.rows['solicitacaoitens'].append((
                n(code), self.d(day), tlit(at), n(user[0]), q(user[1]), n(prod),
                qty(float(rng.randint(1, 4))), money(price), q(state), n(numped), n(p['code']),
                n(BOX_OF.get(user[5]) or 0), n(apv and apv[0]), q(apv and apv[1]),
                self.d(apv_day), tlit(apv_at)))
            key = (user[5], numped)
            if key not in written_o:
                written_o.add(key)
                self.t.rows['tecnicos'].append((n(user[5]), "'O'", n(numped)))

    def order_row(self, numped, s, codcli, plate, make, model, year, colour, chassis, km,
                  problems, total, net):
        rng = self.rng
        cat = s['cat']
        invoiced = s.get('invoiced')
        warranty = s['warranty']
        closed = cat in ('ready', 'delivered', 'expired')
        concl_day = concl_text = concl_user = None
        closer = reopener = None
        if closed:
            ends = [p['finished'] for p in problems if p['finished'] is not None]
            concl_day = max(ends) if ends else (invoiced if invoiced is not None else
                                                 min(0, s['entered'] + 1))
            who = USER_OF_EMPLOYEE.get(s['tech']) or rng.choice(MECHANIC_USERS)
            concl_user = who[0]
            concl_text = '%s - %s' % (who[1], self.br_stamp(concl_day,
                                                            self.work_time(day=concl_day)))
            if cat != 'ready':
                closed_on = invoiced if invoiced is not None else concl_day
                office = rng.choice(OFFICE_USERS)
                closer = '%s - %s' % (office[1], self.br_stamp(
                    closed_on, self.work_time(day=closed_on)))
                if rng.random() < 0.03:
                    reopener = '%s - %s' % (office[1], self.br_stamp(
                        concl_day, self.work_time(day=concl_day)))
        elif cat == 'sale' and invoiced is not None:
            office = rng.choice(OFFICE_USERS)
            closer = '%s - %s' % (office[1], self.br_stamp(invoiced,
                                                           self.work_time(day=invoiced)))
        call = 1 if cat == 'ready' or (closed and rng.random() < 0.5) else 0
        self.t.rows['pedido'].append((
            n(numped), n(codcli), q(s.get('tipoos', 'S')), q(s['kind']), q(s['status']),
            q(warranty), n(rng.randint(1000, 99999) if warranty == 'S' and rng.random() < 0.8
                           else (0 if rng.random() < 0.3 else None)),
            self.d(s['entered']), tlit(s['at']), self.d(s['promised']), tlit(s['promised_at']),
            self.d(invoiced), q(plate), q(make), q(model), n(year), q(colour), q(chassis), n(km),
            n(rng.choice(OFFICE)), n(s['tech']),
            n(rng.choices([rng.choice(ESTIMATORS), 0, None], [60, 10, 30])[0]),
            n(None if rng.random() < 0.03 else 1), money(net), money(total),
            q(rng.choices(['S', 'N'], [80, 20])[0]),
            q(rng.choice(INTERNAL_NOTES) if rng.random() < 0.25 else None),
            q(closer), q(reopener), self.d(concl_day), q(concl_text), n(concl_user),
            n(concl_user), n(call)))

    def run(self):
        self.fixed()
        self.products()
        self.clients()
        self.vehicles()
        self.orders()
        self.emit_orders()
        return self.t


# ---------------------------------------------------------------------------
# Output
# ---------------------------------------------------------------------------

def write_sql(tables, out, reset=False):
    out.write('-- Vantorel demo data: generated by tools/gen_demo_data.py\n')
    out.write('SET NAMES utf8mb4;\n')
    out.write('SET SESSION unique_checks=0;\n')
    out.write('SET SESSION foreign_key_checks=0;\n')
    if reset:
        for name in Tables.ORDER + Tables.TERMINAL_ONLY:
            out.write('DELETE FROM %s;\n' % name)
    for name in Tables.ORDER:
        rows = tables.rows[name]
        if not rows:
            continue
        head = 'INSERT INTO %s (%s) VALUES\n' % (name, ','.join(Tables.COLUMNS[name]))
        out.write('START TRANSACTION;\n')
        for start in range(0, len(rows), BATCH_ROWS):
            chunk = rows[start:start + BATCH_ROWS]
            out.write(head)
            out.write(',\n'.join('(' + ','.join(r) + ')' for r in chunk))
            out.write(';\n')
        out.write('COMMIT;\n')


def generate(args, out):
    tables = Generator(args.orders, args.products, args.clients, args.seed, args.today).run()
    write_sql(tables, out, reset=args.reset)
    return tables


def list_users(out):
    boxes = {b[0]: b[1] for b in BOXES}
    out.write('%-8s %-10s %-8s %-8s %-7s %s\n' % ('codusur', 'login', 'senha', 'codfunc',
                                                   'status', 'notes'))
    for code, login, pwd, _, _, func, status, note in USERS:
        out.write('%-8s %-10s %-8s %-8s %-7s %s\n' % (code, login, pwd,
                                                       'NULL' if func is None else func,
                                                       status, note))
    out.write('\nEmployees: %s\n' % '; '.join(
        '%d %s (box %s)' % (c, name, 'NULL' if b is None else
                            '%d %s' % (b, boxes.get(b, 'without cadbox row')))
        for c, name, b in EMPLOYEES))


# ---------------------------------------------------------------------------
# Self-check against a private MariaDB server
# ---------------------------------------------------------------------------

BOARD_WHERE = ("p.tipoos='S' and p.status in ('I','A') and p.dtfatura is null "
               "and p.tipopedido<>'C' and p.tipopedido<>'O'")


class Server:
    def __init__(self, repo):
        self.repo = repo
        self.dir = tempfile.mkdtemp(prefix='vantorel-gen-')
        subprocess.run(['bash', str(repo / 'scripts' / 'db-start.sh'), self.dir], check=True,
                       stdout=subprocess.DEVNULL)
        env = {}
        for line in Path(self.dir, 'server.env').read_text().splitlines():
            key, _, value = line.partition('=')
            env[key] = value
        client = shutil.which('mariadb') or shutil.which('mysql')
        self.cmd = [client, '--no-defaults', '--default-character-set=utf8mb4',
                    '-h' + env['VANTOREL_DB_HOST'], '-P' + env['VANTOREL_DB_PORT'],
                    '-u' + env['VANTOREL_DB_USER']]
        self.env = dict(os.environ, MYSQL_PWD=env['VANTOREL_DB_PASSWORD'])

    def stop(self):
        subprocess.run(['bash', str(self.repo / 'scripts' / 'db-stop.sh'), self.dir])
        shutil.rmtree(self.dir, ignore_errors=True)

    def query(self, db, sql):
        res = subprocess.run(self.cmd + ['-N', '-B', '-r', db, '-e', sql], env=self.env, check=True,
                             stdout=subprocess.PIPE)
        return [line.split('\t') for line in res.stdout.decode('utf-8').splitlines()]

    def value(self, db, sql):
        return self.query(db, sql)[0][0]

    def load(self, db, args):
        """Creates db from the schema and pipes the generated SQL into it; returns seconds."""
        subprocess.run(self.cmd + ['-e', 'DROP DATABASE IF EXISTS %s; CREATE DATABASE %s '
                                   'CHARACTER SET utf8mb4' % (db, db)], env=self.env, check=True)
        with open(self.repo / 'db' / 'schema.sql', 'rb') as schema:
            subprocess.run(self.cmd + [db], stdin=schema, env=self.env, check=True)
        started = time.monotonic()
        proc = subprocess.Popen(self.cmd + [db], stdin=subprocess.PIPE, env=self.env)
        out = io.TextIOWrapper(proc.stdin, encoding='utf-8', newline='\n',
                               write_through=False)
        try:
            generate(args, out)
            out.close()
        except BrokenPipeError:
            pass
        if proc.wait() != 0:
            raise SystemExit('loading %s failed' % db)
        return time.monotonic() - started


def self_check(args):
    repo = Path(__file__).resolve().parent.parent
    failures = []

    def check(label, ok, detail=''):
        print('%-4s %s%s' % ('ok' if ok else 'FAIL', label, (': ' + str(detail)) if detail else ''))
        if not ok:
            failures.append(label)

    defaults = argparse.Namespace(orders=120, products=300, clients=60, seed=args.seed,
                                  today=args.today, reset=False)
    first, second = io.StringIO(), io.StringIO()
    generate(defaults, first)
    generate(defaults, second)
    check('same options give the same output',
          hashlib.sha256(first.getvalue().encode()).digest()
          == hashlib.sha256(second.getvalue().encode()).digest())

    server = Server(repo)
    try:
        db = 'vantorel_demo'
        secs = server.load(db, defaults)
        print('     default data set loaded in %.1f s' % secs)
        v = lambda sql: server.value(db, sql)
        board = int(v('select count(*) from pedido p join cadcliente c on c.codcli=p.codcli '
                      'where ' + BOARD_WHERE + ' and p.codfuncTecnico>0'))
        waiting = int(v('select count(*) from pedido p join cadcliente c on c.codcli=p.codcli '
                        'where ' + BOARD_WHERE + " and p.codfuncTecnico=0 and p.placa like '%%'"))
        check('board holds 10 to 20 service orders', 10 <= board <= 20, board)
        check('waiting list holds 10 to 20 service orders', 10 <= waiting <= 20, waiting)
        for tech in (1, 2, 3):
            cnt = int(v('select count(*) from pedido p where %s and p.codfuncTecnico=%d'
                        % (BOARD_WHERE, tech)))
            check('employee %d is technician of board orders' % tech, cnt > 0, cnt)
        statuses = {r[0] for r in server.query(db, "select distinct status from pedido "
                                                   "where tipoos='S' and status is not null")}
        check('every service-order status', set('IAOPREF') <= statuses, ''.join(sorted(statuses)))
        kinds = {r[0] for r in server.query(db, "select distinct tipopedido from pedido "
                                                "where tipoos='S'")}
        check('every kind of order', set('IBEOC') <= kinds, ''.join(sorted(kinds)))
        check('orders that are not service orders',
              int(v("select count(*) from pedido where tipoos is null or tipoos<>'S'")) > 0)
        check('technician NULL, 0 and above 0', v(
            "select sum(codfuncTecnico is null)>0 and sum(codfuncTecnico=0)>0 "
            "and sum(codfuncTecnico>0)>0 from pedido where tipoos='S'") == '1')
        check('promised yesterday, today, later and NULL on the board', v(
            "select sum(dtprevisao=current_date-interval 1 day)>0 and sum(dtprevisao=current_date)>0"
            " and sum(dtprevisao>current_date)>0 and sum(dtprevisao is null)>0 "
            "from pedido p where " + BOARD_WHERE + " and p.codfuncTecnico>0") == '1')
        check('both plate forms and short plates', v(
            "select sum(placa regexp '^[A-Z]{3}-[0-9]{4}$')>0 "
            "and sum(placa regexp '^[A-Z]{3}[0-9][A-Z][0-9]{2}$')>0 "
            "and sum(length(placa)<=3)>0 from pedido") == '1')
        hist = int(v("select count(*) from pedido p where " + BOARD_WHERE +
                     " and p.codfuncTecnico>0 and length(p.placa)>3 and exists (select 1 from "
                     "pedido h where h.placa=p.placa and h.numped<>p.numped)"))
        check('board vehicles with earlier service orders', hist > 0, hist)
        check('problem items in every repair state', v(
            "select sum(status='A' and dtinicio is null)>0 and sum(status='M' and dtinicio is "
            "not null and dtfim is null)>0 and sum(status='F' and dtfim is not null)>0 "
            "and sum(status is null)>0 from problemaitens") == '1')
        check('problem descriptions with quotes and line breaks', v(
            "select sum(descricao like '%''%')>0 and sum(descricao like '%\\n%')>0 "
            "and sum(descricao like '%\\r\\n%')>0 from problemaitens") == '1')
        check('item lines with employee set, 0 and NULL; impresso N and S', v(
            "select sum(codfunc>0)>0 and sum(codfunc=0)>0 and sum(codfunc is null)>0 "
            "and sum(impresso='N')>0 and sum(impresso='S')>0 and sum(qt<>floor(qt))>0 "
            "and sum(codproblema is null)>0 from pedidoitens") == '1')
        check('item lines only name existing employees', v(
            "select count(*) from pedidoitens i where i.codfunc>0 and not exists "
            "(select 1 from cadfunc f where f.codfunc=i.codfunc)") == '0')
        check('products and services, excluded, without stock, without price', v(
            "select sum(revenda='S')>0 and sum(revenda='N')>0 and sum(excluido='S')>0 "
            "and sum(qtestoque=0)>0 and sum(punit is null)>0 "
            "and sum(length(ean13)=13)>0 from cadprod") == '1')
        check('a product name with a backslash', v(
            "select descricao from cadprod where instr(descricao, '\\\\')>0 limit 1")
            .startswith('SUPORTE DO MOTOR LD\\LE'))
        check('parts requests pending, approved and refused', v(
            "select sum(status='P')>0 and sum(status='A' and codusurApv is not null)>0 "
            "and sum(status='R')>0 from solicitacaoitens") == '1')
        check('pending requests carry a price', v(
            "select count(*) from solicitacaoitens where ptabela is null") == '0')
        check('tecnicos rows', int(v('select count(*) from tecnicos')) > 0)
        check('accents survive the load', int(v(
            "select count(*) from cadcliente where cliente like '%ã%' or cliente like '%ç%'"
            " or cliente like '%ô%'")) > 0)
        check("box name with accents and an apostrophe", v(
            "select descricao from cadbox where codbox=1") == "Box D'Água Elétrica")
        check('company row', server.query(db, 'select codempresa, ifnull(Apelido, fantasia) '
                                              'from cadempresa') == [['1',
                                                                      'AUTO CENTER DEMONSTRAÇÃO']])
        for code, login, pwd, _, _, func, status, _ in USERS[:5]:
            rows = server.query(db, "select codusur, ifnull(codfunc,''), status from cadusuario,"
                                    " cadperfil where cadusuario.perfil=cadperfil.codperfil "
                                    " and (login = '%s' or codusur = 00000000000)and senha = '%s'"
                                    % (login, pwd))
            check('login %s/%s' % (login, pwd),
                  rows == [[str(code), '' if func is None else str(func), status]], rows)
        check('MARIA has a box without speciality', v(
            "select ifnull(b.codespecialidade,0) from cadfunc f join cadbox b on b.codbox=f.CodBox"
            " where f.codfunc=2") == '0')
        check('PEDRO has no box', v("select CodBox is null from cadfunc where codfunc=3") == '1')
        counts = server.query(db, ' union all '.join(
            "select '%s', count(*) from %s" % (t, t) for t in Tables.ORDER))
        print('     rows: ' + ', '.join('%s %s' % (t, c) for t, c in counts))

        if args.check_orders > 0:
            big = argparse.Namespace(orders=args.check_orders, products=300,
                                     clients=max(20, -(-args.check_orders // 2)), seed=args.seed,
                                     today=args.today, reset=False)
            secs = server.load('vantorel_big', big)
            vb = lambda sql: server.value('vantorel_big', sql)
            board = vb('select count(*) from pedido p where ' + BOARD_WHERE +
                       ' and p.codfuncTecnico>0')
            waiting = vb('select count(*) from pedido p where ' + BOARD_WHERE +
                         " and p.codfuncTecnico=0 and p.placa like '%%'")
            counts = server.query('vantorel_big', ' union all '.join(
                "select '%s', count(*) from %s" % (t, t) for t in Tables.ORDER))
            print('     %d orders (%d products) generated and loaded in %.1f s; board %s, '
                  'waiting list %s' % (big.orders, big.products, secs, board, waiting))
            print('     rows: ' + ', '.join('%s %s' % (t, c) for t, c in counts))
            check('%d-order load in under 2 minutes' % big.orders, secs < 120, '%.1f s' % secs)
    finally:
        server.stop()
    if failures:
        print('%d check(s) failed' % len(failures))
        return 1
    print('all checks passed')
    return 0


# ---------------------------------------------------------------------------

def parse_args(argv):
    def positive(text):
        value = int(text)
        if value < 0:
            raise argparse.ArgumentTypeError('must not be negative')
        return value

    def day(text):
        try:
            return datetime.date.fromisoformat(text)
        except ValueError:
            raise argparse.ArgumentTypeError('expected YYYY-MM-DD')

    p = argparse.ArgumentParser(description='Writes demo data for the Vantorel workshop '
                                            'database as SQL on stdout.')
    p.add_argument('--orders', type=positive, default=120, help='orders (default 120)')
    p.add_argument('--products', type=positive, default=300,
                   help='products and services (default 300, at least 5)')
    p.add_argument('--clients', type=positive, default=None,
                   help='clients (default orders/2 rounded up, at least 20)')
    p.add_argument('--seed', type=int, default=1, help='random seed (default 1)')
    p.add_argument('--today', type=day, default=None,
                   help='YYYY-MM-DD the dates are relative to (default today)')
    p.add_argument('--reset', action='store_true',
                   help='empty every table of the schema before inserting')
    p.add_argument('--list-users', action='store_true', help='print the demo users and stop')
    p.add_argument('--self-check', action='store_true',
                   help='load and check the data on a private MariaDB server')
    p.add_argument('--check-orders', type=positive, default=100000,
                   help='orders of the timed load in --self-check (default 100000, 0 skips)')
    args = p.parse_args(argv)
    if args.products < 5:
        p.error('--products must be at least 5')
    if args.clients is None:
        args.clients = max(20, -(-args.orders // 2))
    if args.clients < 1:
        p.error('--clients must be at least 1')
    if args.today is None:
        args.today = datetime.date.today()
    return args


def main(argv=None):
    args = parse_args(sys.argv[1:] if argv is None else argv)
    out = io.TextIOWrapper(sys.stdout.buffer, encoding='utf-8', newline='\n',
                           write_through=False)
    try:
        if args.list_users:
            list_users(out)
        elif args.self_check:
            out.detach()
            return self_check(args)
        else:
            generate(args, out)
        out.flush()
    except BrokenPipeError:
        # The reader went away (head, a failed client): nothing more to say.
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, sys.stdout.fileno())
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
